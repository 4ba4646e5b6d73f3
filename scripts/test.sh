#!/usr/bin/env bash
# Builds and runs every test: the unit tests, the hosted-bundle tests and the plug-in
# validators in a release build, then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMBREL_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2
# The plug-in validators on the release bundles, when they are found.
bash scripts/validate.sh build

# JUCE's FLAC reader left-shifts negative samples (harmless with GCC, undefined by the
# letter of C++), so that one check is off. A misaligned access is reported as a recoverable
# error, which halt_on_error makes fatal everywhere but where a suppression names it.
sanitizers="-fsanitize=address,undefined -fno-sanitize=shift-base -fno-sanitize-recover=undefined -fsanitize-recover=alignment -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMBREL_BENCHMARKS=OFF \
      -DCMAKE_CXX_FLAGS="-O1 $sanitizers" -DCMAKE_C_FLAGS="-O1 $sanitizers" \
      -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers"
cmake --build build-asan --target lumbrel_tests lumbrel_host_tests
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j2 --label-exclude hosted
# The stress host: the sanitised bundles through JUCE's hosting, with everything hosts do.
LSAN_OPTIONS=suppressions=tests/hosted/lilv-host-leaks.supp \
    build-asan/tests/lumbrel_host_tests --gtest_filter='*StressHost*'
# The sanitised bundles inside Ardour itself, with the sanitizers' runtime preloaded.
ctest --test-dir build-asan --output-on-failure -L ardour

# A minute of fuzzing the state restore, then the thread tests under ThreadSanitizer.
bash scripts/fuzz.sh
bash scripts/test-tsan.sh
