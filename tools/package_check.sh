#!/usr/bin/env bash
# Makes the Debian package from a built tree (cpack -G DEB) and checks it: its files, its control
# fields, the desktop entry, the AppStream metadata, the manual page, the hardening flags, lintian, and
# the program from the unpacked package answering --version without a display.
# Usage: tools/package_check.sh [BUILD_DIR]   (default: build/)
set -uo pipefail
VELTRIO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$VELTRIO_ROOT/tools/common.sh"
build=$(cd "${1:-$VELTRIO_ROOT/build}" && pwd) || exit 1
started=$SECONDS
failed=0
fail() { veltrio_say "package check: $*"; failed=1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { fail "no project version in $build/CMakeCache.txt"; exit 1; }
# The Debian revision: the package is made apart from the program's own sources.
deb="$build/veltrio-setup_${version}-1_amd64.deb"
rm -f "$deb"
veltrio_say "the Debian package ($deb)"
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1) || [ ! -f "$deb" ]; then
  cat "$build/cpack.log" >&2
  fail "cpack made no $deb"
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The files it installs.
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/contents"
expected=(/usr/bin/veltrio-setup
  /usr/share/applications/veltrio-setup.desktop
  /usr/share/icons/hicolor/scalable/apps/veltrio-setup.svg
  /usr/share/metainfo/org.veltrio.PlaylistSetup.metainfo.xml
  /usr/share/man/man1/veltrio-setup.1.gz
  /usr/share/doc/veltrio-setup/copyright
  /usr/share/doc/veltrio-setup/changelog.Debian.gz
  /usr/share/lintian/overrides/veltrio-setup)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/veltrio-setup.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$tmp/contents" || fail "the package lacks $path"
done

# Its control fields.
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "section is not sound"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version is not $version-1"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries: $(dpkg-deb -f "$deb" Depends)"

# What it holds, unpacked.
root="$tmp/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/veltrio-setup.desktop" | grep -v ': hint: ' >&2
[ "${PIPESTATUS[0]}" = 0 ] || fail "desktop-file-validate failed"
appstreamcli validate --no-net --no-color "$root/usr/share/metainfo/org.veltrio.PlaylistSetup.metainfo.xml" \
  >"$tmp/appstream" 2>&1 || { cat "$tmp/appstream" >&2; fail "appstreamcli validate failed"; }
man_warnings=$(zcat "$root/usr/share/man/man1/veltrio-setup.1.gz" | groff -man -ww -z 2>&1)
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$root/usr/bin/veltrio-setup" --version 2>&1)
[ "$got" = "veltrio-setup $version" ] || fail "the unpacked program answered '$got' to --version"

# The build flags of a Debian package: fortify, stack protector, relro and bindnow (hardening-check,
# package devscripts). Control flow protection cannot show on Debian 12: its C library's start files
# lack the marking, so no program linked here has it (/usr/bin/ls neither).
hardening-check --nocfprotection "$root/usr/bin/veltrio-setup" >"$tmp/hardening" 2>&1 ||
  { cat "$tmp/hardening" >&2; fail "hardening-check failed"; }

# Debian's own checker: errors and warnings fail, the rest is listed.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || fail "lintian reports errors or warnings"
grep -v '^running with root privileges' "$tmp/lintian" >&2

veltrio_say "package check: $(du -k "$deb" | cut -f1) KiB, $((SECONDS - started)) s, $([ $failed = 0 ] && echo passed || echo FAILED)"
exit $failed
