/* Preloaded into a GL program by bench/show: counts the frames it shows by
 * wrapping glXSwapBuffers and eglSwapBuffers (XScreenSaver's hacks draw
 * through EGL).  The count lives in a shared file mapping named
 * by $SWAPCOUNT_FILE, so it can be read while the program runs and survives
 * a program that dies by a signal. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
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
    if (ftruncate(fd, sizeof(uint64_t)) == 0) {
        void* p = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) counter = (volatile uint64_t*)p;
    }
    close(fd);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    if (!real_swap) real_swap = (swap_fn)dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (counter) __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
    if (real_swap) real_swap(display, drawable);
}

unsigned eglSwapBuffers(void* display, void* surface) {
    if (!real_egl_swap) real_egl_swap = (egl_swap_fn)dlsym(RTLD_NEXT, "eglSwapBuffers");
    if (counter) __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
    return real_egl_swap ? real_egl_swap(display, surface) : 0;
}
