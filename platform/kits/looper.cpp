#include "platform/kits/looper.h"

#include "platform/kits/message.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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

// The posted messages in arrival order, and whether a quit was granted.
struct BApplication::Queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::unique_ptr<BMessage>> messages;
    bool quitting = false;
};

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
    queue_->cv.notify_all();
    return B_OK;
}

void BApplication::Run() {
    while (RunFor(1000000)) {
    }
}

bool BApplication::RunFor(bigtime_t timeout) {
    std::deque<std::unique_ptr<BMessage>> batch;
    {
        std::unique_lock<std::mutex> g(queue_->m);
        if (queue_->quitting) return false;
        queue_->cv.wait_for(g, std::chrono::microseconds(timeout > 0 ? timeout : 0),
                            [this] { return !queue_->messages.empty() || queue_->quitting; });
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
    queue_->cv.notify_all();
}
