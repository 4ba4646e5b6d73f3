#!/usr/bin/env bash
# Runs the plug-in validators hosts' developers trust on the built bundles:
#   pluginval at strictness 10 on the VST3 (with its editor tests, on an Xvfb of its own) and on the LV2,
#   pluginval with real-time checks at strictness 10 on the VST3 (no allocation, lock or
#   system call while processing), Steinberg's validator in extensive mode, and lv2lint.
# Usage: scripts/validate.sh [BUILD_DIR]   (default: build, a Release build)
# The validators are found in $LUMBREL_VALIDATORS (a folder, or its bin/ folder), or else in
# the shared/validators folder beside the clone; without them this says so and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
artefacts="$build/Lumbrel_artefacts/Release"
vst3="$artefacts/VST3/Lumbrel.vst3"
lv2="$artefacts/LV2/Lumbrel.lv2"
uri="https://lumbrel.audio/plugins/lumbrel"

find_validators() {
  local dir candidates=()
  [[ -n "${LUMBREL_VALIDATORS:-}" ]] && candidates+=("$LUMBREL_VALIDATORS" "$LUMBREL_VALIDATORS/bin")
  candidates+=(../shared/validators ../shared/validators/bin)
  for dir in "${candidates[@]}"; do
    if [[ -x "$dir/pluginval" ]]; then echo "$dir"; return; fi
  done
}

bin="$(find_validators)"
tools=(pluginval pluginval-rt vst3-validator lv2lint)
for tool in "${tools[@]}"; do
  if [[ -z "$bin" || ! -x "$bin/$tool" ]]; then
    echo "validators: SKIPPED (no $tool; set LUMBREL_VALIDATORS or put them in ../shared/validators)"
    exit 0
  fi
done
for bundle in "$vst3" "$lv2"; do
  [[ -e "$bundle" ]] || { echo "validate.sh: $bundle: not built" >&2; exit 1; }
done

# Their run-time libraries, xvfb and xauth, from Debian.
[[ -f "$bin/../install-runtime.sh" ]] && bash "$bin/../install-runtime.sh"

work="$(mktemp -d)"
xvfb_pid=""
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=()

# A virtual display of the script's own for pluginval's editor tests, ended with the script:
# xvfb-run sometimes leaves its server running after the command it ran. A number far from
# :0, which a program with no DISPLAY falls back to.
start_display() {
  local n
  for ((n = 700 + $$ % 200; n < 1000; n += 7)); do
    Xvfb ":$n" -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    # Xvfb writes its number once it takes clients, or exits, its number taken.
    while kill -0 "$xvfb_pid" 2>/dev/null && [[ ! -s "$work/display" ]]; do sleep 0.05; done
    if [[ -s "$work/display" ]]; then
      display=":$(head -n 1 "$work/display")"
      return
    fi
    wait "$xvfb_pid" 2>/dev/null || true
  done
  echo "validators: no display for pluginval's editor tests (Xvfb would not start)" >&2
  exit 1
}

# run NAME COMMAND...: runs one validator with its output in $work/NAME.log, timed.
run() {
  local name="$1" start=$SECONDS status=0
  shift
  "$@" >"$work/$name.log" 2>&1 || status=$?
  if ((status == 0)); then
    echo "validators: $name passed ($((SECONDS - start)) s)"
  else
    tail -n 40 "$work/$name.log"
    echo "validators: $name FAILED (exit $status, $((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

# pluginval's LV2 hosting finds bundles only on the standard LV2 path: give it a home of
# its own with the bundle in ~/.lv2, so nothing the user installed is picked up either.
mkdir -p "$work/home/.lv2"
cp -r "$lv2" "$work/home/.lv2/"
home_lv2="$work/home/.lv2/Lumbrel.lv2"

# Every rate a host may run at and block sizes from a single sample up (pluginval's own
# default stops at 96 kHz and 1024).
strict=(--strictness-level 10 --sample-rates 44100,48000,88200,96000,176400,192000
        --block-sizes 1,2,32,64,256,512,1024,4096)
start_display
run pluginval-vst3 env DISPLAY="$display" "$bin/pluginval" "${strict[@]}" --validate "$vst3"
run pluginval-lv2 env HOME="$work/home" "$bin/pluginval" "${strict[@]}" --skip-gui-tests --validate "$home_lv2"
run pluginval-rt-vst3 "$bin/pluginval-rt" "${strict[@]}" --skip-gui-tests --validate "$vst3"

# Steinberg's validator: its summary must count no failed test.
steinberg() {
  "$bin/vst3-validator" -e "$vst3"
  grep -Eq 'Result: [0-9]+ tests passed, 0 tests failed' "$work/vst3-validator.log"
}
run vst3-validator steinberg

# lv2lint wants the LV2 schema bundles (lv2-dev) beside the plug-in.
lint() {
  LV2_PATH="$work/home/.lv2:/usr/lib/lv2" "$bin/lv2lint" -I "$home_lv2/" "$uri"
}
run lv2lint lint
grep -E '^\s*\[(WARN|NOTE)\]' "$work/lv2lint.log" | sed 's/^/lv2lint: /' || true

if ((${#failed[@]})); then
  echo "validators: FAILED: ${failed[*]}"
  exit 1
fi
echo "validators: all passed"
