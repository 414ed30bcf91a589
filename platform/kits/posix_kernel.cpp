// Kernel kit on the C++ standard library: counting semaphores with strict
// first-come first-served hand-off, suspended-at-birth threads, sleeps and
// a monotonic clock.
//
// Semaphores and threads live in tables keyed by small positive ids that
// are handed out in increasing order and not reused while the id space
// lasts, so a stale id fails instead of reaching a newer object.  The
// tables are created on first use and never destroyed: threads still
// running when the process exits may keep using them.
#include "platform/kits/kernel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr size_t MAX_SEMS = 65536;
constexpr size_t MAX_THREADS = 4096;
constexpr size_t MAX_NAME = 31;          // longer names are cut
constexpr size_t MAX_SYSTEM_NAME = 15;   // what pthread_setname_np takes

// One thread blocked in acquire_sem, waiting for its turn.
struct SemWaiter {
    std::condition_variable wake;
    bool granted = false;  // release_sem handed this waiter the unit
    bool deleted = false;  // delete_sem destroyed the semaphore
};

struct Semaphore {
    int32 count = 0;
    std::string name;
    std::deque<SemWaiter*> waiters;  // longest waiting first
};

// All semaphores; one mutex guards the table and every semaphore in it.
struct SemTable {
    std::mutex lock;
    std::map<sem_id, Semaphore> sems;
    sem_id next_id = 1;
};

// The semaphore table, created on first use and never destroyed.
SemTable& sem_table() {
    static SemTable* table = new SemTable;
    return *table;
}

struct ThreadRecord {
    std::thread thread;
    bool resumed = false;
    std::condition_variable resume;
    status_t result = B_OK;
};

struct ThreadTable {
    std::mutex lock;
    std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
    thread_id next_id = 1;
};

// The thread table, created on first use and never destroyed.
ThreadTable& thread_table() {
    static ThreadTable* table = new ThreadTable;
    return *table;
}

// The next free id of a table, wrapping before the int32 range ends;
// 0 when the table is full.
template <typename Map>
int32 take_id(int32& next, const Map& used, size_t limit) {
    if (used.size() >= limit) return 0;
    for (;;) {
        int32 id = next;
        next = next == INT32_MAX ? 1 : next + 1;
        if (used.count(id) == 0) return id;
    }
}

// The name cut to `limit` characters; an empty name for nullptr.
std::string cut_name(const char* name, size_t limit) {
    return name ? std::string(name).substr(0, limit) : std::string();
}

}  // namespace

sem_id create_sem(int32 count, const char* name) {
    if (count < 0) return B_BAD_VALUE;
    SemTable& t = sem_table();
    std::lock_guard<std::mutex> hold(t.lock);
    sem_id id = take_id(t.next_id, t.sems, MAX_SEMS);
    if (id == 0) return B_NO_MORE_SEMS;
    Semaphore& s = t.sems[id];
    s.count = count;
    s.name = cut_name(name, MAX_NAME);
    return id;
}

status_t delete_sem(sem_id sem) {
    SemTable& t = sem_table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.sems.find(sem);
    if (it == t.sems.end()) return B_BAD_SEM_ID;
    for (SemWaiter* w : it->second.waiters) {
        w->deleted = true;
        w->wake.notify_one();
    }
    t.sems.erase(it);
    return B_OK;
}

status_t acquire_sem(sem_id sem) {
    SemTable& t = sem_table();
    std::unique_lock<std::mutex> hold(t.lock);
    auto it = t.sems.find(sem);
    if (it == t.sems.end()) return B_BAD_SEM_ID;
    Semaphore& s = it->second;
    if (s.count > 0 && s.waiters.empty()) {
        --s.count;
        return B_OK;
    }
    SemWaiter me;
    s.waiters.push_back(&me);
    // `s` may be gone once we wait: only `me` is looked at from here on.
    me.wake.wait(hold, [&me] { return me.granted || me.deleted; });
    return me.granted ? B_OK : B_BAD_SEM_ID;
}

status_t release_sem(sem_id sem) {
    SemTable& t = sem_table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.sems.find(sem);
    if (it == t.sems.end()) return B_BAD_SEM_ID;
    Semaphore& s = it->second;
    if (s.waiters.empty()) {
        if (s.count == INT32_MAX) return B_BAD_VALUE;
        ++s.count;
        return B_OK;
    }
    // Hand the unit straight to the longest waiter: the count never shows
    // it, so a thread that calls acquire_sem now has to queue behind.
    SemWaiter* w = s.waiters.front();
    s.waiters.pop_front();
    w->granted = true;
    w->wake.notify_one();
    return B_OK;
}

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data) {
    (void)priority;  // all our threads run at the same priority
    if (!func) return B_BAD_VALUE;
    ThreadTable& t = thread_table();
    std::lock_guard<std::mutex> hold(t.lock);
    thread_id id = take_id(t.next_id, t.threads, MAX_THREADS);
    if (id == 0) return B_NO_MORE_THREADS;
    auto record = std::make_shared<ThreadRecord>();
    std::string system_name = cut_name(name, MAX_SYSTEM_NAME);
    try {
        record->thread = std::thread([record, func, data, system_name] {
            pthread_setname_np(pthread_self(), system_name.c_str());
            {
                ThreadTable& tt = thread_table();
                std::unique_lock<std::mutex> wait(tt.lock);
                record->resume.wait(wait, [&record] { return record->resumed; });
            }
            status_t result = func(data);
            // Published to the joiner by the join itself.
            record->result = result;
        });
    } catch (const std::system_error&) {
        return B_NO_MORE_THREADS;
    }
    t.threads[id] = record;
    return id;
}

status_t resume_thread(thread_id thread) {
    ThreadTable& t = thread_table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.threads.find(thread);
    if (it == t.threads.end()) return B_BAD_THREAD_ID;
    it->second->resumed = true;
    it->second->resume.notify_one();
    return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* result) {
    std::shared_ptr<ThreadRecord> record;
    {
        ThreadTable& t = thread_table();
        std::lock_guard<std::mutex> hold(t.lock);
        auto it = t.threads.find(thread);
        if (it == t.threads.end()) return B_BAD_THREAD_ID;
        if (it->second->thread.get_id() == std::this_thread::get_id()) return B_BAD_THREAD_ID;
        record = it->second;
        t.threads.erase(it);
        // A thread that was never resumed starts now, so that it can end.
        record->resumed = true;
        record->resume.notify_one();
    }
    record->thread.join();
    if (result) *result = record->result;
    return B_OK;
}

status_t kill_thread(thread_id thread) {
    ThreadTable& t = thread_table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.threads.count(thread) ? B_ERROR : B_BAD_THREAD_ID;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return B_OK;
}

bigtime_t system_time() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
