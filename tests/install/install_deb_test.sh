#!/usr/bin/env bash
# The Debian package: built by CPack from the build tree, installed with
# apt-get, korvalin-cli run from /usr/bin on the bundled sample, then purged,
# leaving none of the package's files behind.
#
# This installs into /usr, so it runs only where that is wanted and allowed:
# in CI (CI=true) as root, and only when no korvalin package is installed
# already. The package is removed again however the test ends.
#
#   install_deb_test.sh BUILD SOURCE VERSION DESKTOP(0|1)
set -euo pipefail
ulimit -f 1048576
build=$1 source=$2 version=$3 desktop=$4
sample=$source/examples/vb4/INVENTRY.VBP

if [ "${CI:-}" != true ]; then
  echo "skipped: installs the .deb into /usr; runs only in CI (CI=true)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the .deb needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' korvalin 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: a korvalin package is installed already; it is left alone"
  exit 77
fi

tmp=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq korvalin > /dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP  # so that the package is removed then too
export XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state SOURCE_DATE_EPOCH=946684800
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" > "$tmp/cpack.log" 2>&1 ||
  { head -c 4000 "$tmp/cpack.log"; fail "cpack"; }
deb=$tmp/pkg/korvalin_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$tmp/pkg")"

# What the package asks for: the Qt and C++ runtime libraries it links;
# the archivers and the word processor only as recommendations.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
needed=(libc6 libstdc++6)
[ "$desktop" = 1 ] && needed+=(libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6)
for d in "${needed[@]}"; do
  [[ ", $depends," == *", $d "* || ", $depends," == *", $d,"* ]] || fail "Depends lacks $d"
done
for r in arj p7zip-full libreoffice-writer; do
  [[ ", $recommends," == *", $r,"* ]] || fail "Recommends lacks $r"
  [[ ", $depends," != *", $r"* ]] || fail "$r is a hard dependency"
done

# Installed as users install it (without the recommendations: the word
# processor is large and not needed here).
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" > "$tmp/apt.log" 2>&1 ||
  { head -c 4000 "$tmp/apt.log"; fail "apt-get install"; }
dpkg -L korvalin | sort > "$tmp/files"
grep -qx /usr/bin/korvalin-cli "$tmp/files" || fail "the package holds no /usr/bin/korvalin-cli"
grep -qx /usr/share/korvalin/freqkeyw.txt "$tmp/files" || fail "the package holds no keyword table"

cd "$tmp"
[ "$(/usr/bin/korvalin-cli --version)" = "korvalin-cli $version" ] || fail "korvalin-cli --version"
/usr/bin/korvalin-cli report summary "$sample" > "$tmp/summary" 2> "$tmp/err" || fail "summary exited with $?"
[ ! -s "$tmp/err" ] || fail "summary wrote to standard error: $(head -c 500 "$tmp/err")"
"$build/korvalin-cli" report summary "$sample" > "$tmp/summary-build" 2>/dev/null
cmp -s "$tmp/summary" "$tmp/summary-build" || fail "the installed summary differs from the build tree's"
man -w korvalin-cli > /dev/null 2>&1 || fail "man finds no korvalin-cli page"

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq korvalin > "$tmp/apt.log" 2>&1 ||
  { head -c 4000 "$tmp/apt.log"; fail "apt-get remove --purge"; }
installed=0
if dpkg-query -W -f='${Status}' korvalin 2>/dev/null | grep -q installed; then
  fail "korvalin is still installed"
fi
# Every file of the package is gone, and its own folder; a shared folder
# stays when it is not empty or another package owns it.
left=0
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    if [ -n "$(ls -A "$path")" ] || dpkg-query -S "$path" > /dev/null 2>&1; then continue; fi
  fi
  echo "left behind: $path" >&2
  left=1
done < "$tmp/files"
[ ! -e /usr/share/korvalin ] || { echo "left behind: /usr/share/korvalin" >&2; left=1; }
[ "$left" = 0 ] || fail "the purged package left files behind"
echo "install_deb: ok ($(wc -l < "$tmp/files") paths checked)"
