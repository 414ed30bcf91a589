// Kernel kit: counting semaphores, threads, sleeps and the clock, on the C++
// standard library and POSIX threads.  Ids are small positive integers from
// tables guarded by a mutex; a negative value is an error code.
#ifndef QUINDLE_PLATFORM_KITS_KERNEL_H
#define QUINDLE_PLATFORM_KITS_KERNEL_H

#include "platform/kits/defs.h"

typedef int32 (*thread_func)(void* data);

// A new counting semaphore with the given count, or a negative error.
sem_id create_sem(int32 count, const char* name);
// Destroys the semaphore; its waiters return B_BAD_SEM_ID.
status_t delete_sem(sem_id sem);
// Blocks until the count is positive, then decrements it.  Waiters are
// served strictly in arrival order: a later caller cannot overtake.
status_t acquire_sem(sem_id sem);
// Increments the count and hands the unit to the longest waiter, if any.
status_t release_sem(sem_id sem);

// A new suspended thread that will run func(data), or a negative error.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
// Lets a spawned thread start running.
status_t resume_thread(thread_id thread);
// Blocks until the thread has ended; its result goes to *result (when not
// null).  A thread not yet resumed is started first.  A thread can be
// waited for once; its id is then gone.
status_t wait_for_thread(thread_id thread, status_t* result);
// Threads are never killed asynchronously here: this returns B_ERROR
// (B_BAD_THREAD_ID for an unknown id) and does nothing.  Code that must end a thread asks it to stop and joins it.
status_t kill_thread(thread_id thread);

// Sleeps the calling thread for the given number of microseconds.
status_t snooze(bigtime_t microseconds);
// Microseconds on a monotonic clock.
bigtime_t system_time();

#endif
