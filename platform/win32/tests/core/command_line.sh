#!/usr/bin/env bash
# command_line.sh PROGRAM VERSION PAGE: PROGRAM --help and --version, with no
# display to open a window on, in empty folders of their own: each prints its
# text (--version the line VERSION, or any one line for "-") to standard output alone and ends with
# status 0, and no file or folder is made anywhere; a text that cannot be
# written ends with status 1. Every line of --help is in the manual page PAGE.
# An unknown option ends the program with status 2, one line naming it and
# the usage on standard error, and nothing made. Started offscreen, a path
# that does not exist (also one after "--", which ends the options) gives one
# line naming it on standard error, and the program goes on.
set -euo pipefail
program=$1
[[ $program == /* ]] || program=$PWD/$program
version=$2
page=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
name=$(basename "$program")

mkdir -p "$work/home" "$work/data" "$work/config" "$work/run" "$work/start" "$work/tmp"
chmod 700 "$work/run"
# Without a display (nor Qt's offscreen platform) a window could not open:
# the program would end with an error instead. A program that hangs is
# ended after two minutes (status 124) and so fails.
run() {
  (cd "$work/start" && env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" timeout 120 "$program" "$@")
}

for arg in --help --version; do
  status=0
  run "$arg" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "$name $arg ended with $status: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "$name $arg wrote to standard error: $(cat "$work/err")"
  made=$(cd "$work" && find home data config run start tmp -mindepth 1)
  [ -z "$made" ] || fail "$name $arg made: $made"
  cp "$work/out" "$work/$arg"
done
if [ "$version" = - ]; then
  [ "$(wc -l < "$work/--version")" -eq 1 ] || fail "$name --version: $(cat "$work/--version")"
else
  [ "$(cat "$work/--version")" = "$version" ] || fail "$name --version: $(cat "$work/--version")"
fi
head -1 "$work/--help" | grep -q "^Usage: $name " || fail "$name --help: $(head -1 "$work/--help")"

# Nowhere to write the text: a failure, said on standard error.
for target in /dev/full closed; do
  status=0
  if [ "$target" = closed ]; then run --help >&- 2> "$work/err" || status=$?
  else run --help > "$target" 2> "$work/err" || status=$?; fi
  [ "$status" -eq 1 ] || fail "$name --help into $target ended with $status"
  [ -s "$work/err" ] || fail "$name --help into $target said nothing"
done

# Unknown options, one row each: the arguments and the option named.
unknown_cases=(
  "--bogus|--bogus"
  "-x|-x"
  "$work/start --bogus|--bogus"
  "--bogus --help|--bogus"
  "--desktop-start --version=1|--version=1"
)
for row in "${unknown_cases[@]}"; do
  IFS='|' read -r args option <<< "$row"
  status=0
  # shellcheck disable=SC2086  # the arguments are split at blanks on purpose
  run $args > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "$name $args ended with $status"
  [ ! -s "$work/out" ] || fail "$name $args wrote to standard output: $(cat "$work/out")"
  [ "$(head -1 "$work/err")" = "$name: unknown option $option" ] || fail "$name $args said: $(head -1 "$work/err")"
  tail -n +2 "$work/err" | cmp -s - "$work/--help" || fail "$name $args: no usage after the first line: $(cat "$work/err")"
  made=$(cd "$work" && find home data config run start tmp -mindepth 1)
  [ -z "$made" ] || fail "$name $args made: $made"
done

# Paths that do not exist, one row each: the arguments and the name said.
# Offscreen the program starts; it goes on after the line and is ended here.
missing_cases=(
  "nowhere.bmp|nowhere.bmp"
  "-- --bogus|--bogus"
  "nowhere/*.bmp|nowhere/*.bmp"
)
started() {
  (cd "$work/start" && exec env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen \
    "$program" "$@") > "$work/out" 2> "$work/err" &
  pid=$!
}
for row in "${missing_cases[@]}"; do
  IFS='|' read -r args path <<< "$row"
  line="$name: $path: No such file or directory"
  # shellcheck disable=SC2086
  started $args
  end=$((SECONDS + 30))
  while ((SECONDS < end)); do
    grep -qxF -e "$line" "$work/err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1 # between two looks
  done
  grep -qxF -e "$line" "$work/err" || { kill "$pid" 2>/dev/null; fail "$name $args did not say \"$line\" within 30 s: $(cat "$work/err")"; }
  kill -0 "$pid" 2>/dev/null || fail "$name $args ended after the line: $(cat "$work/err")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ "$(grep -cF -e "$path" "$work/err")" -eq 1 ] || fail "$name $args named it more than once: $(cat "$work/err")"
done

# The manual page says what --help says: each part of each line (the parts
# are set apart by two or more blanks) is in the page's text.
flat() { tr -s ' \t\n' '   '; }
LC_ALL=C MANWIDTH=1000 man -l "$page" > "$work/page" 2> "$work/man.err" || fail "man -l $page: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l $page: $(cat "$work/man.err")"
text=$(col -b < "$work/page" | flat)
while IFS= read -r line; do
  line=${line#Usage: }
  if [[ $line =~ ^[A-Z][a-z]+:$ ]]; then
    heading=${line%:}
    [[ $text == *"${heading^^}"* ]] || fail "the manual page $page has no section ${heading^^}"
    continue
  fi
  while IFS= read -r part; do
    part=$(flat <<< "$part" | sed 's/^ //; s/ $//')
    [ -z "$part" ] && continue
    [[ $text == *"$part"* ]] || fail "the manual page $page lacks \"$part\""
  done < <(sed 's/   */\n/g' <<< "$line")
done < "$work/--help"
echo "passed"
