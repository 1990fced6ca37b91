#!/usr/bin/env bash
# every_program.sh TOP: every program that a script, a test or the build of
# the tree in TOP calls comes from a package that tools/setup.sh installs,
# from one that such a package depends on directly, or from one that every
# Debian system has (essential or required, and apt). The programs are
# looked up on a fresh machine's path, so a copy that only this machine has
# (in /usr/local, a home) counts as missing. Benchmarks (tools/bench) are run
# by hand and left out.
set -euo pipefail
top=$1
here=$(cd "$(dirname "$0")" && pwd)
path=/usr/sbin:/usr/bin:/sbin:/bin

mapfile -t files < <(cd "$top" && {
  git ls-files '*.sh' test run .ci/run CMakeLists.txt '*/CMakeLists.txt' 'cmake/*.cmake' | grep -v '^tools/bench/'
  git ls-files '*/tests/*.cpp' '*/tests/*.h' 'platform/testkit/*.cpp' 'platform/testkit/*.h'
})
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no files found in $top"; exit 1; }
# One line a program: the first file that calls it.
calls=$(cd "$top" && perl "$here/programs.pl" "${files[@]}" | sort -k2,2 -u)
# The scripts' own functions are no programs.
functions=$(cd "$top" && grep -hoE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_-]*\(\)' "${files[@]}" 2>/dev/null | tr -d ' \t()' | sort -u)

# The packages that may provide a program.
allowed=$("$top/tools/setup.sh" --list | sort -u)
direct=$(dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' $allowed 2>/dev/null |
  tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
base=$(dpkg-query -W -f='${Package} ${Essential} ${Priority} ${Status}\n' |
  awk '$NF == "installed" && ($2 == "yes" || $3 == "required") { print $1 }')
# apt runs setup's installs: where setup can run, it is there.
allowed=$(printf '%s\n' $allowed $direct $base apt | sed 's/:.*//' | sort -u)

# Programs the tree uses where they are installed and does well without.
optional="ccache"

status=0
missing=()
programs=()
declare -A called_as=()
while read -r kind word file; do
  name=${word##*/}
  grep -qxF -- "$name" <<<"$functions" && continue
  grep -qxF -- "$name" <<<"$optional" && continue
  case $(PATH=$path type -t "$word" 2>/dev/null) in
    builtin | keyword | alias) continue ;;
    file) ;;
    *) [[ $word == /* ]] && missing+=("$word ($kind, $file)"); continue ;;
  esac
  program=$(PATH=$path type -P "$word")
  [ -n "${called_as[$program]+x}" ] || programs+=("$program")
  called_as[$program]+="$word ($kind, $file); "
done <<<"$calls"

# Each program's package, from dpkg's list of files, asked once for all: by
# its path, the path it leads to, and the other half of a merged /usr.
candidates=()
for program in "${programs[@]}"; do
  real=$(readlink -f "$program")
  for p in "$program" "$real"; do
    candidates+=("$p")
    case $p in /usr/bin/* | /usr/sbin/*) candidates+=("${p#/usr}") ;; /bin/* | /sbin/*) candidates+=("/usr$p") ;; esac
  done
done
declare -A owner=()
while IFS= read -r line; do
  file=${line##*: }
  packages=${line%: *}
  owner[$file]=$(sed 's/:[a-z0-9]*//g; s/,.*//' <<<"$packages")
done < <(dpkg-query -S "${candidates[@]}" 2>/dev/null | grep -v '^diversion by ' || true)

for program in "${programs[@]}"; do
  real=$(readlink -f "$program")
  package=""
  for p in "$program" "$real" "${program#/usr}" "/usr$program" "${real#/usr}" "/usr$real"; do
    [ -n "${owner[$p]:-}" ] && { package=${owner[$p]}; break; }
  done
  if [ -z "$package" ]; then
    echo "FAIL: $program, called as ${called_as[$program]}is installed by no package"
    status=1
  elif ! grep -qxF -- "$package" <<<"$allowed"; then
    echo "FAIL: $program, called as ${called_as[$program]}comes from $package, which tools/setup.sh does not install"
    status=1
  fi
done
echo "${#programs[@]} programs called"
if [ ${#missing[@]} -gt 0 ]; then
  printf 'FAIL: called by its path but missing: %s\n' "${missing[@]}"
  status=1
fi
exit "$status"
