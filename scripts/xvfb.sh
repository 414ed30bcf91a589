# Sourced: quindle_start_xvfb [EXTRA XVFB ARGS...] starts Xvfb on a free
# display number, exports DISPLAY and waits until it answers;
# quindle_stop_xvfb ends it.
quindle_xvfb_pid=""

quindle_start_xvfb() {
  local n=100
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp "$@" >/tmp/quindle-xvfb-$n.log 2>&1 &
  quindle_xvfb_pid=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$quindle_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "quindle: Xvfb did not start on :$n (see /tmp/quindle-xvfb-$n.log)" >&2
  return 1
}

quindle_stop_xvfb() {
  [ -n "$quindle_xvfb_pid" ] && kill "$quindle_xvfb_pid" 2>/dev/null || true
  quindle_xvfb_pid=""
}
