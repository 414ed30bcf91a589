// One show: a module object that draws into one window (an X window, or a
// Wayland output's) through a host window of its own, given its Draw calls
// by the host's loop.  Free of any window system: the X11 host hands in how
// to list a window's children, so that a window the module made can be
// seen to go.
#ifndef QUINDLE_HOST_SHOW_H
#define QUINDLE_HOST_SHOW_H

#include "platform/kits/defs.h"
#include "platform/gl/gl_options.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BScreenSaver;
class HostWindow;

// Makes a module object for one more show, or returns null with *error set.
using SaverMaker = std::function<std::unique_ptr<BScreenSaver>(std::string* error)>;

// How the shows ended: the exit status, and a line for standard error
// ("" when there is nothing to say).
struct ShowEnd {
    int status = 0;
    std::string error;
};

// The windows inside window `window` as its window system has them now
// (none when it has gone).
using ChildWindows = std::function<std::vector<unsigned long>(unsigned long window)>;

class Show {
public:
    // A show of `saver` in the window `window` (0: a window of the show's
    // own) of width x height pixels; the module's GL window is made with `gl`
    // inside `window`.  `children` lists a window's children (empty: the
    // window system cannot say, and lost_window() stays false).  Nothing
    // runs until start().
    Show(std::unique_ptr<BScreenSaver> saver, unsigned long window, int width, int height, const GLWindowOptions& gl,
         ChildWindows children = {});
    // Stops the show (see stop).
    ~Show();
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // Starts the saver; false when the module refuses.  Its first Draw is
    // due at once.
    bool start();
    // Gives the module its Draw call when one is due at `now`.  True when it
    // was the show's first (frame 0: the module opens its window then).
    bool draw(bigtime_t now);
    // True when the show runs and its next Draw is its first.
    bool opening() const { return running_ && frame_ == 0; }
    // When the next Draw is due: the module's tick size after the last.
    bigtime_t next_draw() const { return next_draw_; }
    // The window's new size, for the module's view.
    void resize(int width, int height);
    // True when a window that the module made for its show at frame 0 has
    // gone (destroyed by someone else).  Asks the window system.
    bool lost_window() const;
    // Stops the saver, which closes its window; a second call does nothing.
    void stop();

    unsigned long window() const { return window_; }

private:
    std::unique_ptr<BScreenSaver> saver_;
    HostWindow* host_ = nullptr;  // owned; the module may hide it, not delete it
    unsigned long window_;
    int width_, height_;
    GLWindowOptions gl_;
    ChildWindows children_;
    bool running_ = false;
    int32 frame_ = 0;
    bigtime_t next_draw_ = 0;
    // The windows the module made inside ours at frame 0.
    std::vector<unsigned long> show_windows_;
};

// Stops every show of `shows` side by side: each but the first on a thread
// of its own, the first on the calling thread; returns once all have
// stopped.  A show's stop waits for its window's render thread to finish
// its frame, so ending many takes about as long as ending one.
void stop_side_by_side(const std::vector<Show*>& shows);

#endif
