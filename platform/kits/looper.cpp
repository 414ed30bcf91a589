#include "platform/kits/looper.h"

#include "platform/kits/message.h"
#include "platform/posix/wake_pipe.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>
#include <vector>

BApplication* be_app = nullptr;

// ---------------------------------------------------------------- BHandler

BHandler::BHandler(const char* name) : name_(name ? name : "") {}

BHandler::~BHandler() = default;

void BHandler::MessageReceived(BMessage*) { ++unhandled_; }

const char* BHandler::Name() const { return name_.c_str(); }

void BHandler::SetName(const char* name) { name_ = name ? name : ""; }

// ----------------------------------------------------------------- BLooper

// A recursive lock that knows its owner and depth, so that IsLocked can
// answer for the calling thread and the destructor can let go of a lock
// that Quit() was called with.
struct BLooper::LockState {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    int depth = 0;
};

BLooper::BLooper(const char* name) : BHandler(name), lock_(new LockState) {}

BLooper::~BLooper() {
    // Quit() runs with the lock held; nobody else may hold it by now.
    delete lock_;
}

bool BLooper::Lock() {
    std::unique_lock<std::mutex> g(lock_->m);
    const std::thread::id me = std::this_thread::get_id();
    if (lock_->depth > 0 && lock_->owner == me) {
        ++lock_->depth;
        return true;
    }
    lock_->cv.wait(g, [this] { return lock_->depth == 0; });
    lock_->owner = me;
    lock_->depth = 1;
    return true;
}

void BLooper::Unlock() {
    std::lock_guard<std::mutex> g(lock_->m);
    if (lock_->depth == 0 || lock_->owner != std::this_thread::get_id()) return;
    if (--lock_->depth == 0) {
        lock_->owner = std::thread::id();
        lock_->cv.notify_one();
    }
}

bool BLooper::IsLocked() const {
    std::lock_guard<std::mutex> g(lock_->m);
    return lock_->depth > 0 && lock_->owner == std::this_thread::get_id();
}

void BLooper::Quit() { delete this; }

bool BLooper::QuitRequested() { return true; }

// ------------------------------------------------------------ BApplication

// The posted messages in arrival order, whether a quit was granted, and
// the pipe that wakes the loop when either changes.
struct BApplication::Queue {
    std::mutex m;
    std::deque<std::unique_ptr<BMessage>> messages;
    bool quitting = false;
    WakePipe wake;
};

namespace {

// Without a wake pipe (none could be made) the loop looks at its queue this
// often (microseconds).
constexpr bigtime_t kQueueLook = 10000;

// Sleeps in ppoll until one of `fds` is readable or hangs up, or `timeout`
// microseconds (B_INFINITE_TIMEOUT: no limit) have passed; the entries'
// revents tell which.
void sleep_on(std::vector<pollfd>& fds, bigtime_t timeout) {
    timespec limit{};
    timespec* until = nullptr;
    if (timeout != B_INFINITE_TIMEOUT) {
        const bigtime_t us = std::max<bigtime_t>(timeout, 0);
        limit.tv_sec = time_t(us / 1000000);
        limit.tv_nsec = long(us % 1000000) * 1000;
        until = &limit;
    }
    for (pollfd& p : fds) p.revents = 0;
    // An interrupted wait counts as a short one: the caller looks again.
    if (ppoll(fds.data(), nfds_t(fds.size()), until, nullptr) < 0 && errno != EINTR)
        for (pollfd& p : fds) p.revents = 0;
}

}  // namespace

BApplication::BApplication(const char* signature) : BLooper(signature), queue_(new Queue) {
    if (!be_app) be_app = this;
}

BApplication::~BApplication() {
    if (be_app == this) be_app = nullptr;
    delete queue_;
}

status_t BApplication::PostMessage(uint32 what) {
    BMessage message(what);
    return PostMessage(&message);
}

status_t BApplication::PostMessage(BMessage* message) {
    if (!message) return B_BAD_VALUE;
    std::unique_ptr<BMessage> copy(new BMessage(*message));
    {
        std::lock_guard<std::mutex> g(queue_->m);
        queue_->messages.push_back(std::move(copy));
    }
    queue_->wake.Wake();
    return B_OK;
}

void BApplication::Run() {
    while (RunFor(B_INFINITE_TIMEOUT)) {
    }
}

bool BApplication::RunFor(bigtime_t timeout, std::initializer_list<int> fds, bool* ready) {
    bool queued;
    {
        std::lock_guard<std::mutex> g(queue_->m);
        if (queue_->quitting) return false;
        queued = !queue_->messages.empty();
    }
    // A message posted from here on makes the wake pipe readable, so the
    // sleep below cannot miss it.
    std::vector<pollfd> polled;
    polled.reserve(fds.size() + 1);
    for (int fd : fds) polled.push_back(pollfd{fd, POLLIN, 0});
    const int wake_fd = queue_->wake.fd();
    polled.push_back(pollfd{wake_fd, POLLIN, 0});
    bigtime_t wait = queued ? 0 : timeout;
    if (wake_fd < 0) wait = std::min(wait, kQueueLook);
    sleep_on(polled, wait);
    if (ready) {
        *ready = std::any_of(polled.begin(), polled.end() - 1,
                             [](const pollfd& p) { return p.fd >= 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)); });
    }
    queue_->wake.Drain();
    std::deque<std::unique_ptr<BMessage>> batch;
    {
        std::lock_guard<std::mutex> g(queue_->m);
        batch.swap(queue_->messages);
    }
    // Delivered without the queue's lock, so handlers may post again.
    for (auto& message : batch) {
        if (IsQuitting()) break;
        if (message->what == B_QUIT_REQUESTED) {
            if (QuitRequested()) Quit();
        } else {
            MessageReceived(message.get());
        }
    }
    return !IsQuitting();
}

bool BApplication::IsQuitting() const {
    std::lock_guard<std::mutex> g(queue_->m);
    return queue_->quitting;
}

void BApplication::Quit() {
    // The application object belongs to whoever made it; quitting only ends
    // its run loop.
    {
        std::lock_guard<std::mutex> g(queue_->m);
        queue_->quitting = true;
    }
    queue_->wake.Wake();
}
