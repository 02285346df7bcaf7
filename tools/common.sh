# Shared by ./run and ./test: Debian packages and the build tree.
# shellcheck shell=bash

VELTRIO_BUILD_PACKAGES=(cmake ninja-build g++ ccache pkg-config qt6-base-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins libmpg123-dev libbenchmark-dev qt6-qpa-plugins libarchive-dev libssl-dev
  libebur128-dev)
VELTRIO_TEST_PACKAGES=(clang clang-format libclang-rt-14-dev xvfb xauth xdotool x11-utils pulseaudio pulseaudio-utils
  sox lame twolame ffmpeg mpg123 cups cups-client cups-bsd poppler-utils fonts-liberation dosfstools mtools fusefat
  fuse3 imagemagick dpkg-dev file lintian devscripts appstream desktop-file-utils groff-base dbus-daemon
  python3-dbusmock mp3gain)

veltrio_say() { printf '==> %s\n' "$*" >&2; }

# Installs whatever of the given packages is missing (apt-get as root, sudo otherwise).
veltrio_install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  veltrio_say "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures (once) and builds a tree, incrementally afterwards; extra arguments go to the first
# configure. VELTRIO_TARGET, when set, builds that target alone; VELTRIO_SOURCE, when set, is the
# source folder (default: the project).
veltrio_build() {
  local dir=$1; shift
  local launcher=() target=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  [ -n "${VELTRIO_TARGET:-}" ] && target=(--target "$VELTRIO_TARGET")
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "${VELTRIO_SOURCE:-$VELTRIO_ROOT}" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "${launcher[@]}" "$@" || return
  fi
  cmake --build "$dir" "${target[@]}"
}
