#!/usr/bin/env bash
# Regenerates the bundled fonts in Resources/ from their npm packages
# (all under the SIL Open Font Licence) and copies their licence texts.
# The web fonts are turned into plain TrueType with fontTools; the original
# timestamps are kept, so running this again gives byte-identical files.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/Resources"
py=/usr/bin/python3   # Debian's interpreter, which has fonttools and brotli

plex=@ibm/plex-mono@2.5.0
anton=@fontsource/anton@5.3.0
cinzel=@fontsource/cinzel-decorative@5.3.0

# fontTools and brotli (brotli is needed to read .woff2) from Debian.
if ! "$py" -c 'import fontTools, brotli' 2>/dev/null; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends python3-fonttools python3-brotli
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Fetch the package tarballs only: "npm pack" runs no install scripts.
unpack() { # unpack PACKAGE@VERSION DIR
  local tgz
  tgz="$(cd "$tmp" && npm pack --silent "$1" | tail -n 1)"
  mkdir -p "$tmp/$2"
  tar -xzf "$tmp/$tgz" -C "$tmp/$2"
}
unpack "$plex" plex
unpack "$anton" anton
unpack "$cinzel" cinzel

# woff2 -> plain TrueType, keeping the fonts' own head timestamps.
to_ttf() { # to_ttf SRC DST
  "$py" - "$1" "$2" <<'EOF'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], recalcTimestamp=False)
font.flavor = None
font.save(sys.argv[2])
EOF
}

mkdir -p "$out"
to_ttf "$tmp/plex/package/fonts/complete/woff2/IBMPlexMono-Regular.woff2" "$out/IBMPlexMono-Regular.ttf"
to_ttf "$tmp/plex/package/fonts/complete/woff2/IBMPlexMono-SemiBold.woff2" "$out/IBMPlexMono-SemiBold.ttf"
to_ttf "$tmp/anton/package/files/anton-latin-400-normal.woff2" "$out/Anton-Regular.ttf"
to_ttf "$tmp/cinzel/package/files/cinzel-decorative-latin-700-normal.woff2" "$out/CinzelDecorative-Bold.ttf"

# The licence texts as shipped in each package.
install -m 644 "$tmp/plex/package/LICENSE.txt" "$out/LICENSE-IBMPlexMono.txt"
install -m 644 "$tmp/anton/package/LICENSE" "$out/LICENSE-Anton.txt"
install -m 644 "$tmp/cinzel/package/LICENSE" "$out/LICENSE-CinzelDecorative.txt"

echo "fonts written to $out"
