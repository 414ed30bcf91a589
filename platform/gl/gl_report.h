// Why a GL window asked the application to quit, told to whoever made the
// window (the host), which decides the program's exit status and says the
// one line a fault needs.  Shared between the window's threads and its
// maker; any thread.
#ifndef QUINDLE_PLATFORM_GL_GL_REPORT_H
#define QUINDLE_PLATFORM_GL_GL_REPORT_H

#include <functional>
#include <mutex>
#include <string>

enum class GLWindowEnd {
    Running,  // nothing yet
    Closed,   // the window was closed (the compositor's or window manager's close)
    Lost,     // the display connection failed (the line says why)
};

class GLWindowReport {
public:
    // Who hears of each record (on the recording thread, after it), so that
    // the maker need not look again and again; set before the window opens.
    void SetListener(std::function<void()> listener) {
        std::lock_guard<std::mutex> g(mutex_);
        listener_ = std::move(listener);
    }
    // Records why the window asks to quit, with a line for standard error
    // (no "quindle: " before it) for a fault; the first record stands.
    void Record(GLWindowEnd why, const std::string& line = std::string()) {
        std::function<void()> told;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (why_ != GLWindowEnd::Running) return;
            why_ = why;
            line_ = line;
            told = listener_;
        }
        if (told) told();
    }
    // Records why the window has no OpenGL context (the latest attempt's).
    void RecordNoGL(const std::string& line) {
        std::lock_guard<std::mutex> g(mutex_);
        no_gl_ = line;
    }
    GLWindowEnd Why() const {
        std::lock_guard<std::mutex> g(mutex_);
        return why_;
    }
    std::string Line() const {
        std::lock_guard<std::mutex> g(mutex_);
        return line_;
    }
    // Why the last context creation failed; "" when none did.
    std::string NoGL() const {
        std::lock_guard<std::mutex> g(mutex_);
        return no_gl_;
    }

private:
    mutable std::mutex mutex_;
    GLWindowEnd why_ = GLWindowEnd::Running;
    std::string line_;
    std::string no_gl_;
    std::function<void()> listener_;
};

#endif
