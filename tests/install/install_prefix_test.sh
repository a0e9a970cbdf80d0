#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, the prefix moved elsewhere, and
# both programs run from there on the bundled sample: the layout is the one
# the install rules promise, nothing more, and the programs find their data
# relative to themselves.
#
#   install_prefix_test.sh BUILD SOURCE VERSION DESKTOP(0|1)
set -euo pipefail
# No file past 512 MiB: room for the programs of a sanitizer build (140 MB
# and more each), not for a runaway.
ulimit -f 524288
build=$1 source=$2 version=$3 desktop=$4
sample=$source/examples/vb4/INVENTRY.VBP

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state SOURCE_DATE_EPOCH=946684800
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/first" > "$tmp/install.log" || { head -c 4000 "$tmp/install.log"; fail "cmake --install"; }
mv "$tmp/first" "$tmp/moved"
p=$tmp/moved
cd "$tmp"  # nothing is found through the current folder

# The layout, file for file.
{
  echo bin/korvalin-cli
  echo share/bash-completion/completions/korvalin-cli
  echo share/man/man1/korvalin-cli.1.gz
  (cd "$source/data" && find . -type f | sed 's|^\./|share/korvalin/|')
  if [ "$desktop" = 1 ]; then
    echo bin/korvalin
    echo share/applications/korvalin.desktop
    echo share/icons/hicolor/scalable/apps/korvalin.svg
    for s in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${s}x${s}/apps/korvalin.png"; done
    echo share/man/man1/korvalin.1.gz
  fi
} | sort > "$tmp/expected"
(cd "$p" && find . -type f -o -type l | sed 's|^\./||' | sort) > "$tmp/actual"
diff "$tmp/expected" "$tmp/actual" || fail "the installed files differ from the list above (< expected, > installed)"
for f in "$p"/bin/*; do [ -x "$f" ] || fail "$f is not executable"; done
if [ "$desktop" = 1 ]; then
  for s in 16 48 256; do
    file "$p/share/icons/hicolor/${s}x${s}/apps/korvalin.png" | grep -q "PNG image data, $s x $s," ||
      fail "the ${s}x${s} icon is not a PNG of that size"
  done
fi

# --version and -V: name and version on standard output, nothing else.
programs=(korvalin-cli)
[ "$desktop" = 1 ] && programs+=(korvalin)
for prog in "${programs[@]}"; do
  for flag in --version -V; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$p/bin/$prog" $flag 2> "$tmp/err") ||
      fail "$prog $flag exited with $?"
    [ "$out" = "$prog $version" ] || fail "$prog $flag printed '$out', not '$prog $version'"
    [ ! -s "$tmp/err" ] || fail "$prog $flag wrote to standard error: $(head -c 500 "$tmp/err")"
  done
done

# The CLI's summary: the same as the build tree's, with the figures of the
# sample's project file, and no message (a missing keyword table gives one).
"$p/bin/korvalin-cli" report summary "$sample" > "$tmp/summary" 2> "$tmp/err" || fail "summary exited with $?"
[ ! -s "$tmp/err" ] || fail "summary wrote to standard error: $(head -c 500 "$tmp/err")"
for line in "Project: INVENTRY.VBP" "Project created in Visual Basic 4.0" "Source files: 4 " \
            "Class modules: 1" "Forms: 2 "; do
  grep -qF "$line" "$tmp/summary" || fail "the summary lacks '$line'"
done
"$build/korvalin-cli" report summary "$sample" > "$tmp/summary-build" 2>/dev/null
cmp -s "$tmp/summary" "$tmp/summary-build" || fail "the installed summary differs from the build tree's"

# The data really comes from share/korvalin: without its keyword table the
# installed CLI says so.
mv "$p/share/korvalin/freqkeyw.txt" "$tmp/freqkeyw.txt"
"$p/bin/korvalin-cli" report summary "$sample" > /dev/null 2> "$tmp/err" || true
grep -q "Cannot use frequent keyword table" "$tmp/err" ||
  fail "without share/korvalin/freqkeyw.txt the installed CLI gave no message"
mv "$tmp/freqkeyw.txt" "$p/share/korvalin/freqkeyw.txt"

# The desktop program's pictures of its windows, help pages included.
if [ "$desktop" = 1 ]; then
  QT_QPA_PLATFORM=offscreen "$p/bin/korvalin" --screenshot "$tmp/shots" "$sample" > /dev/null 2> "$tmp/err" ||
    fail "korvalin --screenshot exited with $?: $(head -c 2000 "$tmp/err")"
  ! grep -q "Cannot use frequent keyword table" "$tmp/err" || fail "the desktop program found no keyword table"
  for shot in 01-project-empty 02-project-analysed 05-msgform-summary 09-help-contents 10-help-report-to; do
    file "$tmp/shots/$shot.png" | grep -q "PNG image data" || fail "no picture $shot.png"
  done
  # A help page that was found shows its text; without the pages the
  # window would be blank, so the picture must differ from that of an
  # install without help pages.
  mv "$p/share/korvalin/help" "$tmp/help"
  QT_QPA_PLATFORM=offscreen "$p/bin/korvalin" --screenshot "$tmp/nohelp" "$sample" > /dev/null 2>&1 || true
  mv "$tmp/help" "$p/share/korvalin/help"
  ! cmp -s "$tmp/shots/09-help-contents.png" "$tmp/nohelp/09-help-contents.png" ||
    fail "the help window looks the same without the help pages"
fi
echo "install_prefix: ok"
