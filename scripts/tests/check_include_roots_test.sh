#!/usr/bin/env bash
# The configure-time check that no target has the repository root on its include path, over a small project:
# each case adds one include folder to one target, and either configures or fails naming that target.
# usage: check_include_roots_test.sh <TandrellHelpers.cmake>
set -euo pipefail
helpers="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/lib"
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(include_roots_fixture CXX)
include("$helpers")
add_subdirectory(lib)
tandrell_check_include_roots()
CMAKE
# A library in a subfolder, a header-only one and a program, with their own folders on their paths as the
# tree's targets have; INCLUDE adds the case's folder to the case's target.
cat >"$work/src/lib/CMakeLists.txt" <<'CMAKE'
file(WRITE "${CMAKE_BINARY_DIR}/a.cpp" "int a() { return 0; }\n")
add_library(static_lib STATIC "${CMAKE_BINARY_DIR}/a.cpp")
target_include_directories(static_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(header_lib INTERFACE)
add_executable(program "${CMAKE_BINARY_DIR}/a.cpp")
tandrell_layer(program app)
if(CASE_TARGET)
  target_include_directories(${CASE_TARGET} ${CASE_SCOPE} "${CASE_DIR}")
endif()
CMAKE

# breach|ok   target   scope   folder (@ is the repository root)
cases=(
  "ok|||"
  "breach|static_lib|PUBLIC|@"
  "breach|static_lib|PRIVATE|@/"
  "breach|header_lib|INTERFACE|@"
  "breach|program|PRIVATE|@/lib/.."
  "breach|static_lib|SYSTEM;PUBLIC|@"
  "breach|static_lib|PUBLIC|\$<BUILD_INTERFACE:@>"
  "ok|static_lib|PUBLIC|@/lib"
  "ok|program|PRIVATE|@/app"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r expected target scope dir <<<"$entry"
  dir="${dir//@/$work/src}"
  rm -rf "$work/build"
  out="$(cmake -S "$work/src" -B "$work/build" -G Ninja -DCASE_TARGET="$target" "-DCASE_SCOPE=$scope" \
    "-DCASE_DIR=$dir" 2>&1)" && got=ok || got=breach
  if [ "$got" != "$expected" ]; then
    echo "FAIL: ${target:-no target} $scope $dir: expected $expected, got $got"
    echo "$out" | tail -5
    failures=1
  elif [ "$got" = breach ] && ! grep -q "$target has the repository root on its include path" <<<"$out"; then
    echo "FAIL: ${target} $scope $dir: failed without naming the target:"
    echo "$out" | tail -5
    failures=1
  fi
done
[ "$failures" -eq 0 ] && echo "check-include-roots: the repository root is refused on every target and scope"
exit "$failures"
