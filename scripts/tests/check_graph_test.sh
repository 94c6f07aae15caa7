#!/usr/bin/env bash
# scripts/check-graph over a small project whose static libraries depend one way, then in a loop.
# usage: check_graph_test.sh <check-graph>
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(graph_fixture CXX)
foreach(lib lower middle upper)
  file(WRITE "${CMAKE_BINARY_DIR}/${lib}.cpp" "int ${lib}() { return 0; }\n")
  add_library(${lib} STATIC "${CMAKE_BINARY_DIR}/${lib}.cpp")
endforeach()
target_link_libraries(upper PUBLIC middle)
target_link_libraries(middle PRIVATE lower)
if(LOOP)
  target_link_libraries(lower PUBLIC upper)
endif()
CMAKE

failures=0
cmake -S "$work/src" -B "$work/build" -G Ninja -DLOOP=OFF >/dev/null
if ! out="$("$check" "$work/build" --print 2>&1)"; then
  echo "FAIL: a one-way graph was reported: $out"
  failures=1
elif ! grep -q '^upper -> middle$' <<<"$out" || ! grep -q '^middle -> lower$' <<<"$out"; then
  echo "FAIL: the links were not listed: $out"
  failures=1
fi

cmake -S "$work/src" -B "$work/build" -DLOOP=ON >/dev/null
if out="$("$check" "$work/build" 2>&1)"; then
  echo "FAIL: a loop upper -> middle -> lower -> upper passed: $out"
  failures=1
else
  for lib in upper middle lower; do
    if ! grep -q "loop through: $lib$" <<<"$out"; then
      echo "FAIL: $lib not named in the loop: $out"
      failures=1
    fi
  done
fi

if "$check" "$work/nothing" >/dev/null 2>&1; then
  echo "FAIL: a folder without a configured build passed"
  failures=1
fi
[ "$failures" -eq 0 ] && echo "check-graph: one-way graph passes, the loop is named"
exit "$failures"
