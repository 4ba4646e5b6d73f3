#!/usr/bin/env bash
# Builds the release archive, dist/lumbrel-VERSION-linux-x86_64.tar.gz: the VST3, the LV2, the
# Standalone and lumbrel-render from a release build, with the README, the licence,
# install.sh and SHA256SUMS.
#
#   scripts/package.sh [--build DIR] [--out DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build out=dist
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Lumbrel_VST3 Lumbrel_LV2 Lumbrel_Standalone lumbrel-render
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" || { echo "package.sh: $build is not a release build" >&2; exit 1; }

version="$(sed -n 's/^project(Lumbrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="lumbrel-$version-linux-x86_64"
artefacts="$build/Lumbrel_artefacts/Release"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/$name"

mkdir -p "$stage/vst3" "$stage/lv2" "$stage/bin" "$stage/share"
cp -R "$artefacts/VST3/Lumbrel.vst3" "$stage/vst3/"
cp -R "$artefacts/LV2/Lumbrel.lv2" "$stage/lv2/"
cp "$artefacts/Standalone/Lumbrel" "$artefacts/Standalone/libhwy.so.1" "$build/lumbrel-render" "$stage/bin/"
cp packaging/lumbrel.desktop packaging/lumbrel.svg "$stage/share/"
cp packaging/install.sh README.md LICENSE "$stage/"
echo "$version" > "$stage/VERSION"
find "$stage" -type f \( -name '*.so' -o -name 'Lumbrel' -o -name 'lumbrel-render' \) -exec strip --strip-unneeded {} +

(cd "$stage" && find . -type f ! -name SHA256SUMS | LC_ALL=C sort | sed 's|^\./||' | xargs sha256sum > SHA256SUMS)
mkdir -p "$out"
tar -C "$work" --owner=0 --group=0 -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"
