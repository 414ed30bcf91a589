# Sourced by scripts/run, scripts/test and scripts/bench: installs the Debian
# packages that building, running and testing Quindle need, only when some
# are missing.  Usage: quindle_install_deps PACKAGE...
# scripts/package and the package tests need these besides the build packages.
quindle_package_packages="debhelper dpkg-dev lintian"
quindle_build_packages="cmake g++ make pkg-config libgl-dev libglu1-mesa-dev libx11-dev libgtk-3-dev libgl1-mesa-dri libx11-xcb-dev libxrandr-dev libxinerama-dev"
# The native Wayland back end (built where these are found).
quindle_build_packages="$quindle_build_packages libwayland-dev libegl-dev libopengl-dev libxkbcommon-dev wayland-protocols"
quindle_test_packages="googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev xvfb xauth x11-utils xdotool desktop-file-utils xscreensaver xscreensaver-gl"
# Headless compositors and their tools for the Wayland tests and bench/wayland.
quindle_test_packages="$quindle_test_packages sway weston grim wtype xwayland"

quindle_install_deps() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "quindle: installing missing packages: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}
