/*
 * holder_ names the owning thread, and a default id means the context is free. Takers and yielders
 * sleep on one condition variable, so each change of holder_ or waiting_ wakes them all to test
 * their own conditions.
 */
#include "platform/gl/context_handover.h"

ContextHandover::ContextHandover(Step bind, Step unbind) : bind_(std::move(bind)), unbind_(std::move(unbind)) {}

bool ContextHandover::MakeCurrent(bool abortable) {
    const std::thread::id me = std::this_thread::get_id();
    {
        std::unique_lock<std::mutex> g(mutex_);
        // Nested calls are not counted: a single ReleaseCurrent gives the context up.
        if (holder_ == me) return true;
        ++waiting_;
        cv_.notify_all();
        cv_.wait(g, [&] { return holder_ == std::thread::id() || (abortable && aborted_); });
        --waiting_;
        // A waiter that leaves on Abort must wake a yielder, which may be waiting for waiting_ to
        // reach 0.
        cv_.notify_all();
        // A free context is taken even after Abort.
        if (holder_ != std::thread::id()) return false;
        holder_ = me;
        ++handoffs_;
    }
    if (bind_) bind_();
    return true;
}

void ContextHandover::ReleaseCurrent() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (holder_ != std::this_thread::get_id()) return;
    }
    // holder_ still names the caller here, so no other thread can bind before this one has
    // unbound.
    if (unbind_) unbind_();
    std::lock_guard<std::mutex> g(mutex_);
    holder_ = std::thread::id();
    cv_.notify_all();
}

void ContextHandover::YieldCurrent() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (holder_ != std::this_thread::get_id() || waiting_ == 0) return;
    }
    if (unbind_) unbind_();
    {
        std::unique_lock<std::mutex> g(mutex_);
        holder_ = std::thread::id();
        // Read before the lock is let go, so no hand-over is missed.
        const uint64 before = handoffs_;
        cv_.notify_all();
        // Wait until a waiter has taken it (or none is left), so that we do
        // not take it straight back.
        cv_.wait(g, [&] { return handoffs_ != before || waiting_ == 0; });
    }
    MakeCurrent();
}

void ContextHandover::Abort() {
    std::lock_guard<std::mutex> g(mutex_);
    aborted_ = true;
    cv_.notify_all();
}

bool ContextHandover::HeldByCaller() const {
    std::lock_guard<std::mutex> g(mutex_);
    return holder_ == std::this_thread::get_id();
}

int ContextHandover::Waiting() const {
    std::lock_guard<std::mutex> g(mutex_);
    return waiting_;
}
