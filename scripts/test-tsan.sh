#!/usr/bin/env bash
# Builds the thread tests and the stress host under ThreadSanitizer (clang) and runs them:
# the editor, parameter moves and state restores on the message thread while processBlock
# runs on another, with the audio thread's allocations and locks counted; and the sanitised
# bundles through JUCE's hosting, with everything hosts do at once. Any data race fails the
# run.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers="-fsanitize=thread -fno-omit-frame-pointer"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DLUMBREL_BENCHMARKS=OFF \
      -DCMAKE_CXX_FLAGS="-O1 -g1 $sanitizers" -DCMAKE_C_FLAGS="-O1 -g1 $sanitizers" \
      -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers"

# ThreadSanitizer's shadow memory needs the address layout it was built for; kernels with
# more mmap randomisation than that break it, so randomisation is off for what runs
# sanitised: the tests, and the build, which loads the LV2 binary to describe it.
norandom=(); command -v setarch >/dev/null && norandom=(setarch "$(uname -m)" -R)
"${norandom[@]}" cmake --build build-tsan --target lumbrel_thread_tests lumbrel_host_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"${norandom[@]}" build-tsan/tests/lumbrel_thread_tests
# JUCE's LV2 hosting in the host program races with itself as it saves a state; that race
# is left out (tests/hosted/tsan-host-races.supp), the plug-in's are not. A race shows only
# when two threads meet in it, so the stress runs a few times over.
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=tests/hosted/tsan-host-races.supp" \
    "${norandom[@]}" build-tsan/tests/lumbrel_host_tests --gtest_filter='*StressHost*' --gtest_repeat=3
