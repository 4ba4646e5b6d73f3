#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Non-interactive and idempotent: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  juce-modules-source lv2-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libgl-dev libcurl4-gnutls-dev libgtk-3-dev libwebkit2gtk-4.0-dev
  libsndfile1-dev
  libfftw3-dev libhwy-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 xvfb xauth
  ardour sox libsox-fmt-mp3 lame jackd2 lilv-utils
  audacity x42-plugins
  lintian help2man patchelf
  locales
  clang-14 libclang-rt-14-dev
)

SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Some hosts run with a comma as the decimal separator; the tests read presets under one.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
echo "dependencies ready"
