# Sourced by tskrd32's display tests after lib.sh: settings that place the
# window at 0, 0 (700 x 500) without the start-up dialog, and
# tessary_start FOLDER, which starts tskrd32 ($tskrd) on FOLDER from
# $home/start and sets main to its window.
mkdir -p "$home/start"
printf '[Settings]\r\nPathDlgAfterStart=0\r\nImportantMsg=0\r\nWndLeft=0\r\nWndTop=0\r\nWndRight=700\r\nWndBottom=500\r\n' \
  > "$home/start/TESKARD.INI"
shots=${DISPLAY_TEST_SHOTS:-$home}

tessary_start() {
  cd "$home/start"
  display_start "$tskrd" "$1"
  main=$(display_window "^Tessary32 1.4 - \\[$1/\\*\\.\\*  \\]")
}
