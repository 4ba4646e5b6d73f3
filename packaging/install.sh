#!/usr/bin/env bash
# Installs Lumbrel from this release folder: the VST3, the LV2, the Standalone (with a menu
# entry) and lumbrel-render.
#
#   ./install.sh              for this user: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   ./install.sh --system     for every user, under /usr/local (as root)
#   ./install.sh --uninstall  removes exactly what an earlier install put there
#   ./install.sh --force      also replaces a newer Lumbrel, or one installed some other way
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
version="$(cat "$here/VERSION")"

system=0 force=0 uninstall=0
for arg in "$@"; do
  case "$arg" in
    --system) system=1 ;;
    --force) force=1 ;;
    --uninstall) uninstall=1 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install.sh: unknown option $arg (see --help)" >&2; exit 2 ;;
  esac
done

if ((system)); then
  vst3=/usr/local/lib/vst3 lv2=/usr/local/lib/lv2 lib=/usr/local/lib/lumbrel bin=/usr/local/bin share=/usr/local/share
else
  vst3="$HOME/.vst3" lv2="$HOME/.lv2" lib="$HOME/.local/lib/lumbrel" bin="$HOME/.local/bin" share="$HOME/.local/share"
fi
manifest="$lib/installed-files"

# Every path an install puts there, in the order it makes them; directories it had to make
# are listed before what goes into them.
remove_installed() {
  local paths i
  mapfile -t paths < "$manifest"
  rm -f "$manifest"
  for ((i = ${#paths[@]} - 1; i >= 0; i--)); do
    case "${paths[i]}" in
      "#"*) ;;
      */) rmdir "${paths[i]}" 2>/dev/null || true ;;  # only if nothing else was put there
      *) rm -rf "${paths[i]}" ;;
    esac
  done
}

if ((uninstall)); then
  [[ -f "$manifest" ]] || { echo "install.sh: no Lumbrel installed by this script in $lib" >&2; exit 1; }
  remove_installed
  echo "Lumbrel removed"
  exit 0
fi

# What is there already: an install of ours says its version; anything else is not ours.
if [[ -f "$manifest" ]]; then
  installed="$(sed -n 's/^# version //p' "$manifest")"
  newest="$(printf '%s\n%s\n' "$installed" "$version" | sort -V | tail -n 1)"
  if [[ "$installed" != "$version" && "$newest" == "$installed" ]] && ((! force)); then
    echo "install.sh: Lumbrel $installed is installed, newer than $version; --force replaces it" >&2
    exit 1
  fi
  remove_installed
else
  for path in "$vst3/Lumbrel.vst3" "$lv2/Lumbrel.lv2" "$bin/lumbrel-render" "$bin/lumbrel"; do
    if [[ -e "$path" || -L "$path" ]] && ((! force)); then
      echo "install.sh: $path is there, not installed by this script; --force replaces it" >&2
      exit 1
    fi
    ((force)) && rm -rf "$path"
  done
fi

listed=()
make_dir() {  # the folder and any parent it lacks, each listed if made here
  local dir="$1" missing=()
  while [[ ! -d "$dir" ]]; do missing=("$dir" "${missing[@]}"); dir="$(dirname "$dir")"; done
  for dir in "${missing[@]}"; do mkdir "$dir"; listed+=("$dir/"); done
}
put() {  # put SOURCE TARGET-FOLDER [NAME]
  make_dir "$2"
  local target="$2/${3:-$(basename "$1")}"
  cp -R "$1" "$target"
  listed+=("$target")
}

make_dir "$lib"
put "$here/vst3/Lumbrel.vst3" "$vst3"
put "$here/lv2/Lumbrel.lv2" "$lv2"
for file in Lumbrel lumbrel-render libhwy.so.1; do put "$here/bin/$file" "$lib"; done
make_dir "$bin"
ln -s "$lib/lumbrel-render" "$bin/lumbrel-render" && listed+=("$bin/lumbrel-render")
ln -s "$lib/Lumbrel" "$bin/lumbrel" && listed+=("$bin/lumbrel")
put "$here/share/lumbrel.svg" "$share/icons/hicolor/scalable/apps"
make_dir "$share/applications"
sed "s|@EXEC@|$lib/Lumbrel|" "$here/share/lumbrel.desktop" > "$share/applications/lumbrel.desktop"
listed+=("$share/applications/lumbrel.desktop")

{ echo "# version $version"; printf '%s\n' "${listed[@]}"; } > "$manifest"
echo "Lumbrel $version installed:"
echo "  VST3        $vst3/Lumbrel.vst3"
echo "  LV2         $lv2/Lumbrel.lv2"
echo "  Standalone  $bin/lumbrel (and in the applications menu)"
echo "  renderer    $bin/lumbrel-render"
