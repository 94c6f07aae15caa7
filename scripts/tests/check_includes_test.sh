#!/usr/bin/env bash
# scripts/check-includes over a small checkout: each case is a file with one include line and whether that
# line breaks a rule. usage: check_includes_test.sh <check-includes>
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

# breach|ok   file   include line
cases=(
  "breach|app/root/window/a.cpp|#include <windows.h>"
  "breach|app/root/window/b.cpp|#include <Windows.h>"
  "breach|app/core/c.h|#include <X11/Xlib.h>"
  "breach|app/calls/tests/d.cpp|#include <xcb/xcb.h>"
  "breach|app/shell/e.cpp|#  include <dwmapi.h>"
  "breach|app/shell/f.cpp|#include <qt_windows.h>"
  "ok|app/root/g.cpp|#include \"root/window/desktop_window.h\""
  "ok|app/shell/h.cpp|#include \"window_manager/window_manager_client.h\""
  "ok|app/shell/i.cpp|#include <QtGui/QWindow>"
  "ok|app/shell/j.cpp|// #include <windows.h>"
  "breach|app/shell/theme/k.cpp|#include \"root/startup/vars.h\""
  "breach|app/shell/theme/tests/l.cpp|#include \"root/startup/vars.h\""
  "breach|app/core/m.cpp|#include \"root/window/desktop_tray.h\""
  "breach|app/calls/views/n.cpp|#include \"root/layout/desktop_layout.h\""
  "ok|app/calls/views/tests/o.cpp|#include \"root/layout/desktop_layout.h\""
  "ok|app/p.cpp|#include \"root/startup/app_main.h\""
  "ok|app/root/layout/q.cpp|#include \"shell/theme/app_theme.h\""
  "breach|platform/ui/a.cpp|#include \"shell/theme/app_theme.h\""
  "breach|platform/ui/b.cpp|#include \"app/core/logging/logger_repository.h\""
  "breach|platform/ui/tests/c.cpp|#include \"core/util/spawn.h\""
  "ok|platform/ui/d.cpp|#include \"platform/state/state_holder.h\""
  "ok|platform/gateway/e.cpp|#include \"core_events.h\""
  "ok|platform/rtc/f.cpp|#include <X11/Xlib.h>"
  "breach|host/linux/a.cpp|#include \"testing/support/wait_for.h\""
  "breach|app/core/d.cpp|#include \"testing/support/wait_for.h\""
  "breach|veltrac_plugin/core/src/a.cpp|#include \"testing/support/wait_for.h\""
  "ok|host/linux/tests/b.cpp|#include \"testing/support/wait_for.h\""
  "ok|platform/state/tests/c.cpp|#include \"testing/support/wait_for.h\""
  "ok|bench/startup/a.cpp|#include \"testing/support/wait_for.h\""
  "ok|veltrac_plugin/x11/b.cpp|#include <X11/extensions/XTest.h>"
)

git -C "$tree" init -q
for entry in "${cases[@]}"; do
  IFS='|' read -r _ file line <<<"$entry"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$line" >"$tree/$file"
done
mkdir -p "$tree/app/accounts" "$tree/app/remote_control"

output="$("$check" "$tree" 2>&1)" && status=0 || status=$?
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r expected file line <<<"$entry"
  if grep -q "^$file:1: " <<<"$output"; then got=breach; else got=ok; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file ($line): expected $expected, got $got"
    failures=1
  fi
done
if [ "$status" -ne 1 ]; then
  echo "FAIL: exit status $status with breaches in the tree, expected 1"
  failures=1
fi

# A tree that keeps every rule passes.
clean="$(mktemp -d)"
trap 'rm -rf "$tree" "$clean"' EXIT
git -C "$clean" init -q
mkdir -p "$clean/app/shell" "$clean/platform/ui"
printf '#include "platform/ui/router.h"\n' >"$clean/app/shell/a.cpp"
printf '#include <QtWidgets/QWidget>\n' >"$clean/platform/ui/b.cpp"
if ! "$check" "$clean" >/dev/null 2>&1; then
  echo "FAIL: a tree that keeps the rules was reported"
  failures=1
fi

if [ "$failures" -ne 0 ]; then
  echo "--- output of check-includes:"
  echo "$output"
  exit 1
fi
echo "check-includes: every case as expected"
