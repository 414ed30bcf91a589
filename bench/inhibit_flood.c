/* A session-bus caller that floods org.freedesktop.ScreenSaver, for
 * bench/inhibit_memory:
 *   inhibit_flood hold COUNT BYTES    COUNT Inhibit calls whose application
 *                                     and reason are BYTES bytes each, held
 *   inhibit_flood churn COUNT BYTES   COUNT Inhibit calls, each ended by
 *                                     UnInhibit at once
 * It prints "done OK REFUSED SECONDS" (calls answered with a cookie, calls
 * answered with an error, wall time) and then stays on the bus, holding
 * what it got, until SIGTERM; then it leaves without UnInhibit. */
#include <gio/gio.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "hold") && strcmp(argv[1], "churn"))) {
        fprintf(stderr, "usage: inhibit_flood hold|churn COUNT BYTES\n");
        return 2;
    }
    const int churn = strcmp(argv[1], "churn") == 0;
    const long count = atol(argv[2]);
    const size_t bytes = (size_t)atol(argv[3]);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, NULL);
    GError* error = NULL;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (!bus) {
        fprintf(stderr, "inhibit_flood: no session bus: %s\n", error->message);
        return 1;
    }
    char* text = malloc(bytes + 1);
    memset(text, 'q', bytes);
    text[bytes] = '\0';
    long ok = 0, refused = 0;
    const double start = now();
    for (long i = 0; i < count; ++i) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
            "Inhibit", g_variant_new("(ss)", text, text), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 120000,
            NULL, &error);
        if (!reply) {
            ++refused;
            g_clear_error(&error);
            continue;
        }
        ++ok;
        guint32 cookie = 0;
        g_variant_get(reply, "(u)", &cookie);
        g_variant_unref(reply);
        if (!churn) continue;
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                            "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", cookie),
                                            NULL, G_DBUS_CALL_FLAGS_NONE, 120000, NULL, &error);
        if (reply) g_variant_unref(reply);
        g_clear_error(&error);
    }
    printf("done %ld %ld %.2f\n", ok, refused, now() - start);
    fflush(stdout);
    free(text);
    int sig = 0;
    sigwait(&term, &sig);
    return 0;
}
