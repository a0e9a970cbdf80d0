#!/usr/bin/env bash
# The manual pages, the bash completion and the desktop entry agree with the
# programs: every command, option and report name `korvalin-cli --help` and
# each command's --help print is in the CLI's manual page and in the
# completion; the pages format without warnings; the desktop entry is valid.
#
#   manual_pages_test.sh BUILD SOURCE VERSION DESKTOP(0|1)
set -euo pipefail
ulimit -f 65536
build=$1 source=$2 version=$3 desktop=$4
cli=$build/korvalin-cli
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; status=1; }
status=0

render() {  # render PAGE: the page as plain text; groff's warnings fail the test
  local text
  text=$(groff -man -Tascii -ww -P-c -P-b -P-u "$1" 2> "$tmp/groff.err") || fail "groff failed on $1"
  [ ! -s "$tmp/groff.err" ] || fail "groff warns on $1: $(head -c 1000 "$tmp/groff.err")"
  printf '%s\n' "$text"
}
render "$build/man/korvalin-cli.1" > "$tmp/cli.txt"
completion=$source/packaging/korvalin-cli.bash-completion
bash -n "$completion" || fail "the completion is not valid bash"

# The commands of the top-level help, then each command's options, and the
# report names of the report command.
"$cli" --help > "$tmp/help"
commands=$(sed -n '/^Subcommands:/,/^$/p' "$tmp/help" | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in korvalin-cli --help"
words=$(printf '%s\n' $commands)
for c in $commands; do "$cli" "$c" --help >> "$tmp/help"; done
words+=$'\n'$(grep -o -- '--[a-z][a-z0-9-]*' "$tmp/help" | sort -u)
words+=$'\n'$("$cli" report --help | sed -n '/^Reports (NAME):/,/^[^ ]/p' |
               sed -n 's/^  \([a-z][a-z0-9-]*\)\( .*\)\{0,1\}$/\1/p')
for w in $(printf '%s\n' $words | sort -u); do
  grep -qE -- "(^|[^a-z-])$w([^a-z-]|$)" "$tmp/cli.txt" ||
    fail "'$w' from korvalin-cli --help is not in the manual page packaging/korvalin-cli.1.in"
  [ "$w" = --help ] || [ "$w" = --version ] || [ "$w" = --ini ] ||
    grep -qE -- "(^|[^a-z-])$w([^a-z-]|$)" "$completion" ||
    fail "'$w' from korvalin-cli --help is not in packaging/korvalin-cli.bash-completion"
done
grep -qF "korvalin-cli $version" "$tmp/cli.txt" || fail "the CLI's page does not give version $version"

if [ "$desktop" = 1 ]; then
  render "$build/man/korvalin.1" > "$tmp/desktop.txt"
  for w in --ini --screenshot --version -V --help -h /DEBUGWIN /USEDEBUGWIN /NOUSER32 /NOSHELL32 /NOTMP32 /CTL3D /NOCTL3D; do
    grep -qF -- "$w" "$tmp/desktop.txt" || fail "'$w' is not in the manual page packaging/korvalin.1.in"
  done
  desktop-file-validate "$source/packaging/korvalin.desktop" || fail "the desktop entry is not valid"
fi

# The completion offers what a user types next.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  got=$(cd "$source/examples/vb4" && bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    t() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"
          COMP_POINT=${#COMP_LINE}; COMPREPLY=(); _korvalin_cli
          printf "%s|" "$*"; printf "%s " $(printf "%s\n" "${COMPREPLY[@]}" | sort); echo; }
    t korvalin-cli sa
    t korvalin-cli --ini x.ini rep
    t korvalin-cli report proc-
    t korvalin-cli report summary IN
    t korvalin-cli report --format rtf --output x.rtf problems IN
    t korvalin-cli report --format w
    t korvalin-cli super --d
    t korvalin-cli check --format s
    t korvalin-cli graph --format p
    t korvalin-cli check --fail-on complexity,dead-p' _ "$completion")
  expected="korvalin-cli sa|save-analysis 
korvalin-cli --ini x.ini rep|report 
korvalin-cli report proc-|proc-details proc-list proc-tree 
korvalin-cli report summary IN|INVENTRY.VBP 
korvalin-cli report --format rtf --output x.rtf problems IN|INVENTRY.VBP 
korvalin-cli report --format w|write 
korvalin-cli super --d|--data-dir --dead-only 
korvalin-cli check --format s|sarif 
korvalin-cli graph --format p|png 
korvalin-cli check --fail-on complexity,dead-p|complexity,dead-procedure "
  [ "$got" = "$expected" ] || fail "completion: got
$got
expected
$expected"
else
  echo "note: bash-completion is not installed; the completion's answers are not tried"
fi
[ "$status" = 0 ] && echo "manual_pages: ok"
exit "$status"
