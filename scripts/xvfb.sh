# Sourced: quindle_start_xvfb [EXTRA XVFB ARGS...] starts Xvfb on a free
# display number, exports DISPLAY and waits until it answers;
# quindle_stop_xvfb ends it.  quindle_display_range DEFAULT prints the
# range of display numbers that tests and benchmarks may take, "FIRST
# LAST": $QUINDLE_TEST_DISPLAYS ("FIRST-LAST") when set, else DEFAULT.
quindle_xvfb_pid=""

quindle_display_range() {
  local range=${QUINDLE_TEST_DISPLAYS:-$1}
  if [[ ! $range =~ ^([0-9]+)-([0-9]+)$ ]] || [ "${BASH_REMATCH[1]}" -gt "${BASH_REMATCH[2]}" ]; then
    echo "quindle: QUINDLE_TEST_DISPLAYS=\"$range\" is not a range of X display numbers FIRST-LAST (for example 100-399)" >&2
    return 1
  fi
  echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

quindle_start_xvfb() {
  local n last range
  range=$(quindle_display_range 100-399) || return 1
  read -r n last <<<"$range"
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  if [ "$n" -gt "$last" ]; then
    echo "quindle: no free X display number in $range" >&2
    return 1
  fi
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
