/* For the bench probes: the monotonic clock in milliseconds. */
#ifndef QUINDLE_BENCH_NOW_MS_H
#define QUINDLE_BENCH_NOW_MS_H

#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

#endif
