// The hand-over of one GL context between threads.  At most one thread
// holds it: MakeCurrent waits while another thread does, YieldCurrent lets
// a waiting thread have it and takes it back afterwards, ReleaseCurrent
// gives it up.  Making the context current on a thread, and leaving it, is
// the back end's: the two callbacks run on the thread that takes or gives
// up the context, outside the hand-over's lock.  Free of any window system.
#ifndef QUINDLE_PLATFORM_GL_CONTEXT_HANDOVER_H
#define QUINDLE_PLATFORM_GL_CONTEXT_HANDOVER_H

#include "platform/kits/defs.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ContextHandover {
public:
    using Step = std::function<void()>;
    // bind makes the context current on the calling thread, unbind leaves
    // the calling thread without it.
    ContextHandover(Step bind, Step unbind);
    ContextHandover(const ContextHandover&) = delete;
    ContextHandover& operator=(const ContextHandover&) = delete;

    // Takes the context, waiting while another thread holds it; does
    // nothing when the caller holds it already.  With `abortable` the wait
    // also ends once Abort() has been called, and then returns false
    // without the context (a window's own event thread, so that a hook it
    // runs cannot hold up the window's end).  True when the caller holds it.
    bool MakeCurrent(bool abortable = false);
    // Lets a thread waiting in MakeCurrent have the context, and returns
    // with it again once that thread has taken it; nothing when nobody
    // waits or the caller does not hold it.
    void YieldCurrent();
    // Gives the context up; nothing when the caller does not hold it.
    void ReleaseCurrent();
    // Ends the waits of abortable MakeCurrent calls, now and later.
    void Abort();

    // Whether the calling thread holds the context.
    bool HeldByCaller() const;
    // Threads waiting in MakeCurrent.
    int Waiting() const;

private:
    const Step bind_, unbind_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::thread::id holder_;
    int waiting_ = 0;
    uint64 handoffs_ = 0;
    bool aborted_ = false;
};

#endif
