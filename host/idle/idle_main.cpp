// quindle-idle: the idle watcher that `quindle --idle` becomes.  Started
// as `quindle-idle PROGRAM DELAY_MS [IDLE_SETTINGS]` (quindle checks the
// delay), it runs `PROGRAM --fullscreen` whenever the user has been idle
// that long, and follows the delay stored in IDLE_SETTINGS when given.
#include "host/idle/watcher.h"
#include "host/translations.h"
#include "platform/kits/translation.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Large blocks (a session-bus caller's big messages) are mapped and
    // unmapped on their own, always: glibc would otherwise raise this
    // bound after the first such block is freed, and serve the next ones
    // from heaps it keeps resident (a thread's heap, which malloc_trim does
    // not shrink), for the rest of the session.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    // The catalogue is the one beside (or installed with) the quindle
    // program that started this watcher.
    use_translations(argc > 1 ? argv[1] : argv[0]);
    char* end = nullptr;
    const bool args = argc == 3 || argc == 4;
    const unsigned long delay = args ? std::strtoul(argv[2], &end, 10) : 0;
    if (!args || !*argv[1] || !end || *end || delay == 0 || delay > 86400000UL) {
        std::fprintf(stderr, "quindle-idle: %s\n",
                     _("expected the quindle program and the delay in milliseconds (it is started by quindle --idle)"));
        return 2;
    }
    WatcherOptions options;
    options.program = argv[1];
    options.delay_ms = unsigned(delay);
    if (argc == 4) options.settings_file = argv[3];
    return run_watcher(options);
}
