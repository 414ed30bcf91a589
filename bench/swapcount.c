/* Preloaded into a GL program by bench/show, bench/wayland and bench/idle:
 * counts the frames it presents by wrapping glXSwapBuffers, eglSwapBuffers
 * and eglSwapBuffersWithDamageKHR/EXT (XScreenSaver's hacks draw through
 * EGL), also where the program takes them as function pointers from
 * glXGetProcAddress(ARB) or eglGetProcAddress, and notes when the first
 * one was presented (handed to the window system: not yet on screen).
 * Both live in a shared file mapping named by $SWAPCOUNT_FILE, so they can
 * be read while the program runs and survive a program that dies by a
 * signal:
 *   word 0: frames presented
 *   word 1: CLOCK_REALTIME of the first swap, in nanoseconds (0: none yet) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

typedef void (*glx_swap_fn)(void*, unsigned long);
typedef unsigned (*egl_swap_fn)(void*, void*);
typedef unsigned (*egl_damage_swap_fn)(void*, void*, const int*, int);
typedef void (*any_fn)(void);
typedef any_fn (*proc_address_fn)(const char*);

static volatile uint64_t* counter;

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

/* Counts one presented frame; the first also stamps the time. */
static void count_swap(void) {
    if (!counter) return;
    if (__atomic_add_fetch(&counter[0], 1, __ATOMIC_RELAXED) == 1) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        counter[1] = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
    }
}

/* The next library's definition of `name` (the real one), looked up once
 * into *slot. */
static void* real(void** slot, const char* name) {
    void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!f) {
        f = dlsym(RTLD_NEXT, name);
        __atomic_store_n(slot, f, __ATOMIC_RELEASE);
    }
    return f;
}

static void* real_glx_swap;
static void* real_egl_swap;
static void* real_egl_damage_khr;
static void* real_egl_damage_ext;
static void* real_glx_proc;
static void* real_glx_proc_arb;
static void* real_egl_proc;

void glXSwapBuffers(void* display, unsigned long drawable) {
    glx_swap_fn f = (glx_swap_fn)real(&real_glx_swap, "glXSwapBuffers");
    count_swap();
    if (f) f(display, drawable);
}

unsigned eglSwapBuffers(void* display, void* surface) {
    egl_swap_fn f = (egl_swap_fn)real(&real_egl_swap, "eglSwapBuffers");
    count_swap();
    return f ? f(display, surface) : 0;
}

/* The damage variants exist only as extension entry points; without a
 * real one behind them they are never handed out (see wrapped()). */
static unsigned egl_damage_khr(void* display, void* surface, const int* rects, int n) {
    egl_damage_swap_fn f = (egl_damage_swap_fn)real_egl_damage_khr;
    count_swap();
    return f ? f(display, surface, rects, n) : 0;
}

static unsigned egl_damage_ext(void* display, void* surface, const int* rects, int n) {
    egl_damage_swap_fn f = (egl_damage_swap_fn)real_egl_damage_ext;
    count_swap();
    return f ? f(display, surface, rects, n) : 0;
}

/* The counting stand-in for the present entry point `name` whose real
 * address is `found`; `found` itself for any other name or when there is
 * no real one. */
static any_fn wrapped(const char* name, any_fn found) {
    if (!name || !found) return found;
    if (strcmp(name, "glXSwapBuffers") == 0) {
        __atomic_store_n(&real_glx_swap, (void*)found, __ATOMIC_RELEASE);
        return (any_fn)glXSwapBuffers;
    }
    if (strcmp(name, "eglSwapBuffers") == 0) {
        __atomic_store_n(&real_egl_swap, (void*)found, __ATOMIC_RELEASE);
        return (any_fn)eglSwapBuffers;
    }
    if (strcmp(name, "eglSwapBuffersWithDamageKHR") == 0) {
        __atomic_store_n(&real_egl_damage_khr, (void*)found, __ATOMIC_RELEASE);
        return (any_fn)egl_damage_khr;
    }
    if (strcmp(name, "eglSwapBuffersWithDamageEXT") == 0) {
        __atomic_store_n(&real_egl_damage_ext, (void*)found, __ATOMIC_RELEASE);
        return (any_fn)egl_damage_ext;
    }
    return found;
}

any_fn glXGetProcAddress(const unsigned char* name) {
    proc_address_fn f = (proc_address_fn)real(&real_glx_proc, "glXGetProcAddress");
    return wrapped((const char*)name, f ? f((const char*)name) : NULL);
}

any_fn glXGetProcAddressARB(const unsigned char* name) {
    proc_address_fn f = (proc_address_fn)real(&real_glx_proc_arb, "glXGetProcAddressARB");
    return wrapped((const char*)name, f ? f((const char*)name) : NULL);
}

any_fn eglGetProcAddress(const char* name) {
    proc_address_fn f = (proc_address_fn)real(&real_egl_proc, "eglGetProcAddress");
    return wrapped(name, f ? f(name) : NULL);
}
