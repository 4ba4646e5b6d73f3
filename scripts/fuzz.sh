#!/usr/bin/env bash
# Fuzzes the restore of saved states: a clang build with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeded with real states and the malformed ones of the tests.
# Runs FUZZ_SECONDS (default 60); a finding stops it and is kept in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=shift-base -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DLUMBREL_FUZZ=ON -DLUMBREL_BUILD_TESTS=OFF -DLUMBREL_BENCHMARKS=OFF -DLUMBREL_HOST_TESTS=OFF \
      -DCMAKE_CXX_FLAGS="-O1 -g1 $sanitizers" -DCMAKE_C_FLAGS="-O1 -g1 $sanitizers" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-fuzz --target lumbrel_state_fuzzer lumbrel_state_seeds

rm -rf build-fuzz/seeds
build-fuzz/tests/fuzz/lumbrel_state_seeds build-fuzz/seeds
mkdir -p build-fuzz/corpus build-fuzz/findings

# Real states are about a kilobyte; longer inputs only slow the mutations down.
ASAN_OPTIONS=detect_leaks=1 build-fuzz/tests/fuzz/lumbrel_state_fuzzer \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
    -dict=tests/fuzz/state.dict -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 \
    build-fuzz/corpus build-fuzz/seeds
