/* Preloaded into Quindle by bench/monitors: counts the frames shown on each
 * GL drawable (wrapping glXSwapBuffers), so that a program with several
 * windows, or several processes sharing the file, gives a frame rate per
 * window; and notes every process that ends through syscall(SYS_exit_group)
 * (the signal watcher's forced exit) rather than through exit().  All of
 * it lives in a shared file mapping named by $MONITOR_COUNTERS_FILE:
 *   words 0..2*kSlots-1: pairs (drawable, frames shown)
 *   then kSlots words: pids that took the forced exit */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kSlots = 64, kWords = 3 * kSlots };

typedef void (*swap_fn)(void*, unsigned long);
typedef long (*syscall_fn)(long, long, long, long, long, long, long);

static volatile uint64_t* words;
static swap_fn real_swap;

__attribute__((constructor)) static void counters_init(void) {
    const char* path = getenv("MONITOR_COUNTERS_FILE");
    if (!path) return;
    int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return;
    if (ftruncate(fd, kWords * sizeof(uint64_t)) == 0) {
        void* p = mmap(NULL, kWords * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) words = (volatile uint64_t*)p;
    }
    close(fd);
}

/* Adds one to the count of `value`'s slot among `n` pairs from `base`
 * (claiming a free slot the first time); `add` 0 only claims. */
static void bump(volatile uint64_t* base, int n, uint64_t value, uint64_t add, int pairs) {
    for (int i = 0; i < n; ++i) {
        volatile uint64_t* key = base + (pairs ? 2 * i : i);
        uint64_t expected = 0;
        if (*key == value || __atomic_compare_exchange_n(key, &expected, value, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) ||
            expected == value) {
            if (pairs) __atomic_add_fetch(key + 1, add, __ATOMIC_RELAXED);
            return;
        }
    }
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    if (!real_swap) real_swap = (swap_fn)dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (words) bump(words, kSlots, drawable, 1, 1);
    if (real_swap) real_swap(display, drawable);
}

long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_exit_group && words) bump(words + 2 * kSlots, kSlots, (uint64_t)getpid(), 0, 0);
    static syscall_fn real;
    if (!real) real = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
