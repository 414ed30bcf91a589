# Sourced by the bench scripts: cpu_ns PID prints the nanoseconds the
# process has run on a processor, the sum of the first field of each of its
# threads' /proc/PID/task/TID/schedstat (the scheduler's own nanosecond
# count, where /proc/PID/stat has 10 ms ticks); 0 once it is gone.  A
# thread that ended between two readings takes its time with it: the
# programs measured keep their threads for the whole run.
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'
}
