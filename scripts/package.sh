#!/usr/bin/env bash
# Builds the release archive, dist/lumbrel-VERSION-linux-x86_64.tar.gz: the VST3, the LV2, the
# Standalone and lumbrel-render from a release build, with the README, the licence,
# install.sh and SHA256SUMS. With --deb, the Debian package dist/lumbrel_VERSION_amd64.deb
# instead, which installs into /usr/lib/vst3, /usr/lib/lv2 and /usr/bin and depends on the
# Debian libraries its binaries link.
#
#   scripts/package.sh [--deb] [--build DIR] [--out DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build out=dist deb=0
while (($#)); do
  case "$1" in
    --deb) deb=1; shift ;;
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

# The Debian package: Debian's own Highway instead of the copies the bundles carry, and no
# search path of the binaries' own.
if ((deb)); then
  root="$work/deb"
  mkdir -p "$root/DEBIAN" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/bin" "$root/usr/share/applications" \
           "$root/usr/share/icons/hicolor/scalable/apps" "$root/usr/share/man/man1" "$root/usr/share/doc/lumbrel"
  cp -R "$artefacts/VST3/Lumbrel.vst3" "$root/usr/lib/vst3/"
  cp -R "$artefacts/LV2/Lumbrel.lv2" "$root/usr/lib/lv2/"
  rm "$root/usr/lib/vst3/Lumbrel.vst3/Contents/x86_64-linux/libhwy.so.1" "$root/usr/lib/lv2/Lumbrel.lv2/libhwy.so.1"
  cp "$artefacts/Standalone/Lumbrel" "$root/usr/bin/lumbrel"
  cp "$build/lumbrel-render" "$root/usr/bin/"
  binaries=("$root/usr/lib/vst3/Lumbrel.vst3/Contents/x86_64-linux/Lumbrel.so" "$root/usr/lib/lv2/Lumbrel.lv2/libLumbrel.so"
            "$root/usr/bin/lumbrel" "$root/usr/bin/lumbrel-render")
  strip --strip-unneeded "${binaries[@]}"
  for binary in "${binaries[@]}"; do patchelf --remove-rpath "$binary"; done
  sed 's|@EXEC@|lumbrel|' packaging/lumbrel.desktop > "$root/usr/share/applications/lumbrel.desktop"
  cp packaging/lumbrel.svg "$root/usr/share/icons/hicolor/scalable/apps/"
  help2man -N -n "run audio files through Lumbrel, the dynamic resonance suppressor" "$build/lumbrel-render" \
    | gzip -9n > "$root/usr/share/man/man1/lumbrel-render.1.gz"
  gzip -9n < packaging/debian/lumbrel.1 > "$root/usr/share/man/man1/lumbrel.1.gz"
  cp packaging/debian/copyright "$root/usr/share/doc/lumbrel/"
  sed "s/@VERSION@/$version/; s/@DATE@/$(date -R)/" packaging/debian/changelog.in | gzip -9n > "$root/usr/share/doc/lumbrel/changelog.gz"
  find "$root" -type d -exec chmod 755 {} +
  find "$root" -type f -exec chmod 644 {} +
  chmod 755 "$root/usr/bin/lumbrel" "$root/usr/bin/lumbrel-render"

  # The dependencies, from the libraries the binaries link (dpkg-shlibdeps reads a control file).
  mkdir -p "$work/shlibs/debian"
  printf 'Source: lumbrel\n\nPackage: lumbrel\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
  depends="$(cd "$work/shlibs" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
  size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
  sed "s/@VERSION@/$version/; s/@DEPENDS@/$depends/; s/@SIZE@/$size/" packaging/debian/control.in > "$root/DEBIAN/control"
  mkdir -p "$out"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/lumbrel_${version}_amd64.deb" > /dev/null
  echo "$out/lumbrel_${version}_amd64.deb"
  exit 0
fi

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
