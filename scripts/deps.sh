# Sourced by the scripts: installs the Debian packages that building,
# running and testing Quindle need, only when some are missing.
# Usage: quindle_install_deps PACKAGE...
#
# quindle_build_packages: what building the program (with its module and
#   settings panel) and showing it needs, and no more (scripts/run);
# quindle_test_packages: what the tests add: GoogleTest and Google
#   Benchmark, Xvfb and the X tools, desktop-file-utils, and the real
#   screen-saver daemons (XScreenSaver, MATE's screen saver with its D-Bus
#   session and settings store, xsecurelock), and Xephyr for a server of
#   two Xinerama heads;
# quindle_package_packages: what scripts/package and the package tests add.
quindle_build_packages="cmake g++ make pkg-config libgl-dev libglu1-mesa-dev libx11-dev libx11-xcb-dev libxext-dev libxrandr-dev libxinerama-dev libgtk-3-dev libpng-dev libgl1-mesa-dri gettext"
quindle_test_packages="googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils xdotool desktop-file-utils appstream xscreensaver xscreensaver-gl mate-screensaver dbus-daemon libglib2.0-bin dconf-service dconf-gsettings-backend xsecurelock xserver-xephyr"
quindle_package_packages="debhelper dpkg-dev lintian"
# The native Wayland back end (built where these are found).
quindle_build_packages="$quindle_build_packages libwayland-dev libegl-dev libopengl-dev libxkbcommon-dev wayland-protocols"
# The idle watcher (quindle --idle): MIT-SCREEN-SAVER, RECORD (in libXtst),
# X-Resource and KDE's idle protocol.
quindle_build_packages="$quindle_build_packages libxss-dev libxtst-dev libxres-dev plasma-wayland-protocols"
# Its tests: XTest input, swayidle as the locker beside it, xset, and the
# X lockers that ride the server's own saver.
quindle_test_packages="$quindle_test_packages libxtst-dev swayidle dbus-bin x11-xserver-utils xss-lock i3lock light-locker cinnamon-screensaver"
# What a screen reader reads of the settings panel, for its tests: the
# accessibility bus and AT-SPI's Python bindings.
quindle_test_packages="$quindle_test_packages at-spi2-core gir1.2-atspi-2.0 python3-gi"
# Headless compositors and their tools for the Wayland tests and bench/wayland,
# and sway's locker, which a show must make way for.
quindle_test_packages="$quindle_test_packages sway weston grim wtype xwayland swaylock"
# Client-side window frames where the compositor draws none (the header to
# build with; the library and its cairo plug-in are loaded at run time).
quindle_build_packages="$quindle_build_packages libdecor-0-dev libdecor-0-plugin-1-cairo"
# GNOME's and KDE Plasma's compositors (KWin with Breeze's window frames) for the Wayland tests and
# bench/wayland, with what their screenshots need.
quindle_test_packages="$quindle_test_packages kwin-wayland kwin-style-breeze plasma-wayland-protocols mutter gnome-shell pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good"
# KDE's power manager, which holds the inhibits KWin's locker hands on,
# with the Wayland platform plug-ins it needs and UPower for its system bus.
quindle_test_packages="$quindle_test_packages powerdevil qtwayland5 kwayland-integration upower"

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

# Configures build/ for the show alone: a folder configured before (by
# scripts/test, with the tests) keeps its options, so that nothing is
# built twice; a new one is configured without the tests and benchmarks,
# which then need neither GoogleTest nor Google Benchmark.
quindle_configure_show_build() {
  if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build >/dev/null
  else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDLE_TESTS=OFF -DQUINDLE_BENCH=OFF >/dev/null
  fi
}
