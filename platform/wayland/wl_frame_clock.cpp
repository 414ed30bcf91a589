/*
 * Turns one-shot frame callbacks into a blocking wait. request() arms a callback on a private
 * queue, and wait() dispatches that queue until on_done() clears callback_. interrupt() and stop()
 * set a flag, then wake the poll.
 */
#include "platform/wayland/wl_frame_clock.h"

#include "platform/wayland/wl_events.h"

#include <wayland-client.h>



WlFrameClock::WlFrameClock(wl_display* display, wl_surface* surface) : display_(display) {
    queue_ = wl_display_create_queue(display);
    // Callbacks made through the wrapper start out on queue_, so a thread dispatching the default
    // queue cannot run on_done().
    wrapper_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
}

WlFrameClock::~WlFrameClock() {
    // The proxies go before the queue they are attached to.
    if (callback_) wl_callback_destroy(callback_);
    if (wrapper_) wl_proxy_wrapper_destroy(wrapper_);
    if (queue_) wl_event_queue_destroy(queue_);
}

void WlFrameClock::on_done(void* data, wl_callback* callback, uint32_t) {
    WlFrameClock* c = static_cast<WlFrameClock*>(data);
    wl_callback_destroy(callback);
    if (c->callback_ == callback) c->callback_ = nullptr;
}

void WlFrameClock::request() {
    if (callback_) return;
    static const wl_callback_listener listener = {&WlFrameClock::on_done};
    callback_ = wl_surface_frame(wrapper_);
    wl_callback_add_listener(callback_, &listener, this);
}

WlFrameClock::Wait WlFrameClock::wait() {
    for (;;) {
        if (stopped_.load()) return Wait::Stopped;
        // Uses up the interruption, even one raised before this wait; several raised together end
        // one wait.
        if (interrupted_.exchange(false)) return Wait::Interrupted;
        if (!callback_) return Wait::Frame;
        if (!wl_read_queue(display_, queue_, -1, wake_.fd())) return Wait::Failed;
        // The flags are stored before the wake, so a wake drained here has its flag seen at the
        // loop's top.
        wake_.Drain();
    }
}

void WlFrameClock::interrupt() {
    interrupted_.store(true);
    wake_.Wake();
}

void WlFrameClock::stop() {
    stopped_.store(true);
    wake_.Wake();
}
