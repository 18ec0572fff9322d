#!/usr/bin/env bash
# Builds the .deb of a built tree with cpack, checks its control fields, unpacks it into a scratch root
# with dpkg -x and runs the installed program there: --version, info on a FAT image, the manual page,
# the bash completion and, when the desktop program is packaged, its desktop entry and icons. With
# --lintian the package must also pass lintian without errors or warnings.
# usage: check_package.sh BUILD_DIR [--lintian]
set -euo pipefail
build=$(cd "${1:?usage: check_package.sh BUILD_DIR [--lintian]}" && pwd)
lintian_check=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -n 1)
[[ -n "$deb" ]] || fail "cpack made no .deb"
version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-deb -f "$deb" Package) == tabulon ]] || fail "package name"
[[ -n $(dpkg-deb -f "$deb" Section) && -n $(dpkg-deb -f "$deb" Maintainer) && -n $(dpkg-deb -f "$deb" Description) ]] ||
  fail "Section, Maintainer or Description missing"
# Depends comes from dpkg-shlibdeps: the libraries the program links.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libblkid1 libfmt9 libpugixml1v5 libnettle8; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
tabulon=$root/usr/bin/tabulon
[[ -x $tabulon ]] || fail "no usr/bin/tabulon in the package"
[[ $("$tabulon" --version) == "tabulon $version" ]] || fail "--version says '$("$tabulon" --version)', the package is $version"

image=$work/stick.img
truncate -s 16M "$image"
mkfs.fat -F 16 -n CHECK "$image" >/dev/null
info=$("$tabulon" info "$image") || fail "tabulon info failed: $info"
[[ $info == *"boot sector: FAT12/16"* ]] || fail "tabulon info does not name the FAT volume: $info"

page=$root/usr/share/man/man1/tabulon.1.gz
gzip -t "$page" || fail "no compressed manual page"
for text in '^\.TH TABULON "1"' '^\.SS "recover"' 'report\.xml' 'EXIT STATUS'; do
  zcat "$page" | grep -q -- "$text" || fail "the manual page lacks $text"
done
for file in usr/share/doc/tabulon/copyright usr/share/doc/tabulon/changelog.gz usr/share/doc/tabulon/README.md; do
  [[ -f $root/$file ]] || fail "no $file"
done

# The completion offers the subcommands and a subcommand's options, read from the installed program.
completion=$root/usr/share/bash-completion/completions/tabulon
[[ -f $completion ]] || fail "no bash completion"
completed=$(PATH="$root/usr/bin:$PATH" bash -c '
  _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; }
  _filedir() { :; }
  source "$1"
  COMP_WORDS=(tabulon re); COMP_CWORD=1; _tabulon; echo "${COMPREPLY[*]}"
  COMP_WORDS=(tabulon recover --j); COMP_CWORD=2; _tabulon; echo "${COMPREPLY[*]}"' _ "$completion")
[[ $completed == $'recover\n--json' ]] || fail "completion gave: $completed"

if [[ -x $root/usr/bin/tabulon-gui ]]; then
  desktop=$root/usr/share/applications/tabulon.desktop
  grep -qx 'Exec=tabulon-gui' "$desktop" || fail "the desktop entry does not start tabulon-gui"
  for icon in scalable/apps/tabulon.svg 48x48/apps/tabulon.png 256x256/apps/tabulon.png; do
    [[ -s $root/usr/share/icons/hicolor/$icon ]] || fail "no icon $icon"
  done
  gzip -t "$root/usr/share/man/man1/tabulon-gui.1.gz" || fail "no manual page for tabulon-gui"
fi

if [[ $lintian_check == --lintian ]]; then
  lintian --fail-on error,warning --info "$deb" || fail "lintian"
fi
echo "check_package: $(basename "$deb") ($depends) installs and runs"
