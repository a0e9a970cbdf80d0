#!/usr/bin/env bash
# scripts/check_layers on small trees: an include that points up, one
# between folders of one rank, a Qt header in a core folder and a folder
# without a rank are each reported once; a tree in order passes.
#   check_layers_test.sh SOURCE_DIR
set -euo pipefail
check="$1/scripts/check_layers"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

put() {  # put FILE LINE...: writes the lines into $tmp/src/FILE
  mkdir -p "$(dirname "$tmp/src/$1")"
  local f=$1
  shift
  printf '%s\n' "$@" >"$tmp/src/$f"
}

fail=0
expect() {  # expect NAME WANT_EXIT WANT_LINES...
  local name=$1 want_exit=$2
  shift 2
  local out rc=0
  out=$(bash "$check" "$tmp/src" 2>&1) || rc=$?
  local want
  want=$(printf '%s\n' "$@" | sed '/^$/d')
  local got
  got=$(printf '%s\n' "$out" | sed "s|$tmp/src/||g; /^$/d")
  if [ "$rc" != "$want_exit" ] || [ "$got" != "$want" ]; then
    echo "FAIL $name: exit $rc (want $want_exit)"
    echo "  got:  $got"
    echo "  want: $want"
    fail=1
  fi
}

# In order: each folder includes itself and folders below it, system and
# library headers, and a header without a folder.
put engine/tables.h '#pragma once' '#include <vector>'
put output/channel.h '#include "engine/tables.h"' '#include "output/other.h"'
put persistence/settings.cpp '#include "output/channel.h"' '#include "settings.h"'
put superproject/super.cpp '#include "engine/tables.h"'
put utilities/frx.cpp '#include <nlohmann/json.hpp>'
put site/site.cpp '#include "output/channel.h"'
put platform/text.cpp '#include <QString>' '#include "output/channel.h"'
put ui/window.cpp '#include "site/site.h"' '#include "platform/text.h"' '#include <QWidget>'
put app/main.cpp '#include "ui/window.h"' '  #  include "persistence/settings.h"'
expect "tree in order" 0

put engine/tables.h '#pragma once' '#include "output/channel.h"'
put persistence/settings.cpp '#include "output/channel.h"' '#include "superproject/super.h"'
put utilities/frx.cpp '#include <QImage>'
put platform/text.cpp '#include "ui/window.h"'
expect "includes the wrong way" 1 \
  "check_layers: engine/tables.h:2: engine includes output/channel.h (from a folder at its level or above)" \
  "check_layers: persistence/settings.cpp:2: persistence includes superproject/super.h (from a folder at its level or above)" \
  "check_layers: platform/text.cpp:1: platform includes ui/window.h (from a folder at its level or above)" \
  "check_layers: utilities/frx.cpp:1: the core folder utilities includes a Qt header"

rm -rf "$tmp/src"
put engine/tables.h '#pragma once'
put newfolder/x.cpp '#include "engine/tables.h"'
expect "a folder without a rank" 1 \
  "check_layers: newfolder has no rank; give it one in scripts/check_layers"

exit $fail
