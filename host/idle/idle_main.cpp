// quindle-idle: the idle watcher that `quindle --idle` becomes.  Started
// as `quindle-idle PROGRAM DELAY_MS` (quindle checks the delay), it runs
// `PROGRAM --fullscreen` whenever the user has been idle that long.
#include "host/idle/watcher.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long delay = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
    if (argc != 3 || !*argv[1] || !end || *end || delay == 0 || delay > 86400000UL) {
        std::fprintf(stderr, "quindle-idle: expected the quindle program and the delay in milliseconds "
                             "(it is started by quindle --idle)\n");
        return 2;
    }
    WatcherOptions options;
    options.program = argv[1];
    options.delay_ms = unsigned(delay);
    return run_watcher(options);
}
