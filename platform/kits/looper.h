// Application kit: handlers, loopers and the application object.
#ifndef QUINDLE_PLATFORM_KITS_LOOPER_H
#define QUINDLE_PLATFORM_KITS_LOOPER_H

#include "platform/kits/defs.h"

#include <initializer_list>
#include <string>

class BMessage;
class BLooper;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();
    // Handles a message sent to this handler; the default does nothing but
    // remember that the message went unhandled (see UnhandledCount).
    virtual void MessageReceived(BMessage* message);
    const char* Name() const;
    void SetName(const char* name);
    // How many messages reached BHandler's default handling.
    int32 UnhandledCount() const { return unhandled_; }

private:
    std::string name_;
    int32 unhandled_ = 0;
};

// A looper owns a lock that a thread takes before it changes the looper's
// state from outside the looper's own thread.  Lock is recursive.
class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;
    bool Lock();
    void Unlock();
    // True when the calling thread holds the lock.
    bool IsLocked() const;
    // Called with the lock held: ends the looper and deletes it.
    virtual void Quit();
    // Whether a request to quit is granted; the default grants it.
    virtual bool QuitRequested();

private:
    struct LockState;
    LockState* lock_;
};

// The application object.  Its run loop (on the thread that calls Run)
// delivers posted messages in order; B_QUIT_REQUESTED ends it when
// QuitRequested() grants it.  PostMessage is safe from any thread.
class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;
    status_t PostMessage(uint32 what);
    status_t PostMessage(BMessage* message);
    // Runs the loop until quit, sleeping between messages; returns at once
    // if a quit was already posted.
    void Run();
    // Waits up to `timeout` microseconds (B_INFINITE_TIMEOUT: as long as it
    // takes) for a message or for one of `fds` to become readable (or to
    // hang up), then delivers every message queued.  *ready, when given,
    // tells whether one of `fds` was.  The thread sleeps in the kernel
    // meanwhile.  False once the application has been asked to quit.
    bool RunFor(bigtime_t timeout, std::initializer_list<int> fds = {}, bool* ready = nullptr);
    // True once a B_QUIT_REQUESTED was posted and granted.
    bool IsQuitting() const;
    void Quit() override;

private:
    struct Queue;
    Queue* queue_;
};

// The one application object of the process, or null.
extern BApplication* be_app;

#endif
