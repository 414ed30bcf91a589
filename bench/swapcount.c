/* Preloaded into a GL program by bench/show: counts the frames it shows by
 * wrapping glXSwapBuffers and eglSwapBuffers (XScreenSaver's hacks draw
 * through EGL), and notes when the first one was shown.  Both live in a
 * shared file mapping named by $SWAPCOUNT_FILE, so they can be read while
 * the program runs and survive a program that dies by a signal:
 *   word 0: frames shown
 *   word 1: CLOCK_REALTIME of the first swap, in nanoseconds (0: none yet) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void*, unsigned long);
typedef unsigned (*egl_swap_fn)(void*, void*);

static volatile uint64_t* counter;
static swap_fn real_swap;
static egl_swap_fn real_egl_swap;

__attribute__((constructor)) static void swapcount_init(void) {
    const char* path = getenv("SWAPCOUNT_FILE");
    if (!path) return;
    int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return;
    if (ftruncate(fd, 2 * sizeof(uint64_t)) == 0) {
        void* p = mmap(NULL, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) counter = (volatile uint64_t*)p;
    }
    close(fd);
}

/* Counts one shown frame; the first also stamps the time. */
static void count_swap(void) {
    if (!counter) return;
    if (__atomic_add_fetch(&counter[0], 1, __ATOMIC_RELAXED) == 1) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        counter[1] = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
    }
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    if (!real_swap) real_swap = (swap_fn)dlsym(RTLD_NEXT, "glXSwapBuffers");
    count_swap();
    if (real_swap) real_swap(display, drawable);
}

unsigned eglSwapBuffers(void* display, void* surface) {
    if (!real_egl_swap) real_egl_swap = (egl_swap_fn)dlsym(RTLD_NEXT, "eglSwapBuffers");
    count_swap();
    return real_egl_swap ? real_egl_swap(display, surface) : 0;
}
