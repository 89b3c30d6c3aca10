#!/usr/bin/env bash
# scripts/skipped-tests on a real ctest run: tests skipped by exit code, by Google Test's skip
# line, and after a failed first attempt are named with the reason their output gave; those that
# pass or fail are not.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(skipped NONE)
enable_testing()
add_test(NAME Suite.ByCode COMMAND sh -c "echo 'setting up'; echo 'skipped at step \"tools\": podman is missing' >&2; exit 77")
add_test(NAME Suite.ByGoogleTest COMMAND sh -c "printf '[ RUN      ] A.B\\\\nx.cpp:3: Skipped\\\\n\\\\nno corpus here\\\\n[  SKIPPED ] A.B (0 ms)\\\\n'")
add_test(NAME Suite.Silent COMMAND sh -c "exit 77")
add_test(NAME Suite.FailedThenSkipped COMMAND sh -c "test -e $work/mark && { echo 'skipping: gone'; exit 77; }; touch $work/mark; exit 1")
add_test(NAME Suite.Steady COMMAND true)
add_test(NAME Suite.Broken COMMAND false)
set_tests_properties(Suite.ByCode Suite.Silent Suite.FailedThenSkipped PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(Suite.ByGoogleTest PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
CMAKE
cmake -S "$work/project" -B "$work/build" >/dev/null
(cd "$work/build" && ctest --parallel 3 --repeat until-pass:2 >"$work/log" 2>&1) || true

expected='Suite.ByCode: skipped at step "tools": podman is missing
Suite.ByGoogleTest: no corpus here
Suite.FailedThenSkipped: skipping: gone
Suite.Silent: (no reason in its output)'
got=$("$script" "$work/log" "$work/build/Testing/Temporary/LastTest.log")
if [ "$got" != "$expected" ]; then
    printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got"
    cat "$work/log"
    exit 1
fi
names=$("$script" "$work/log")
if [ "$names" != "$(sed 's/:.*//' <<<"$expected")" ]; then
    printf 'expected the names alone, got:\n%s\n' "$names"
    exit 1
fi
