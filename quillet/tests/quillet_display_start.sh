# Sourced by Quillet's display tests after lib.sh: a home of its own under
# $home with its folders, a single-instance name of the test's own, and a user
# who has been greeted, fits to 400 pixels wide and saves by hand.
home=$DISPLAY_TEST_DIR
mkdir -p "$home/config/Dovrel" "$home/data" "$home/run" "$home/pics"
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
export QUILLET_INSTANCE=display-$(basename "$0" .sh)-$$
printf '[Values]\r\nMaxWidth=i:400\r\nMaxHeight=i:220\r\nHeightOn="s:False"\r\nWidthOn="s:True"\r\nAutoSaveOn="s:False"\r\nVersion="s:Quillet V1.3.1"\r\n' \
  > "$home/config/Dovrel/Quillet.reg"
photo=$home/pics/photo.jpg
shots=${DISPLAY_TEST_SHOTS:-$home}
