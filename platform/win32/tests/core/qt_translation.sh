#!/usr/bin/env bash
# qt_translation.sh PROGRAM LANGUAGE: starts PROGRAM offscreen in a folder of
# its own and checks, once it has drawn text (a font file is mapped), that it
# holds Qt's translation qtbase_LANGUAGE.qm mapped, or with LANGUAGE "none"
# no Qt translation at all.
set -euo pipefail
program=$1
language=$2
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/home" "$work/run" "$work/config" "$work/data"
chmod 700 "$work/run"
cd "$work/home"
env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  QT_QPA_PLATFORM=offscreen QUILLET_INSTANCE="translation-check-$$" "$program" > "$work/out" 2>&1 &
pid=$!

maps=""
for ((i = 0; i < 300; i++)); do
  kill -0 "$pid" 2>/dev/null || fail "$(basename "$program") ended: $(cat "$work/out")"
  maps=$(cat "/proc/$pid/maps" 2>/dev/null || true)
  if grep -qE '\.(ttf|otf|pfb)$' <<< "$maps"; then break; fi
  sleep 0.1 # between two looks
done
grep -qE '\.(ttf|otf|pfb)$' <<< "$maps" || fail "$(basename "$program") drew no text within 30 s"

loaded=$(grep -oE '[^/ ]+\.qm$' <<< "$maps" | sort -u | tr '\n' ' ' || true)
echo "$(basename "$program"): Qt translations mapped: ${loaded:-none}"
if [ "$language" = none ]; then
  [ -z "$loaded" ] || fail "a Qt translation is loaded: $loaded"
else
  [[ " $loaded " == *" qtbase_$language.qm "* ]] || fail "qtbase_$language.qm is not loaded"
fi
echo "passed"
