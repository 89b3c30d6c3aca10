#!/usr/bin/env bash
# scripts/rerun-passed on the output of a real ctest run: a test that fails once and then passes
# is named; one that always passes or always fails is not.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(rerun NONE)
enable_testing()
add_test(NAME Suite.Flaky COMMAND sh -c "test -e $work/mark && exit 0; touch $work/mark; exit 1")
add_test(NAME Suite.Steady COMMAND true)
add_test(NAME Suite.Broken COMMAND false)
CMAKE
cmake -S "$work/project" -B "$work/build" >/dev/null
(cd "$work/build" && ctest --parallel 3 --repeat until-pass:2 >"$work/log" 2>&1) || true
got=$("$script" "$work/log")
if [ "$got" != "Suite.Flaky" ]; then
  echo "expected Suite.Flaky, got: '$got'"
  cat "$work/log"
  exit 1
fi
