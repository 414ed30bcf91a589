// One show: a module object that draws into one X window through a host
// window of its own, given its Draw calls by the host's loop.
#ifndef QUINDLE_HOST_SHOW_H
#define QUINDLE_HOST_SHOW_H

#include "platform/defs.h"
#include "platform/gl_options.h"

#include <memory>
#include <vector>

typedef struct _XDisplay Display;
class BScreenSaver;
class HostWindow;

class Show {
public:
    // A show of `saver` in the X window `window` (on the host's connection
    // `display`) of width x height pixels; the module's GL window is made
    // with `gl` inside `window`.  Nothing runs until start().
    Show(Display* display, std::unique_ptr<BScreenSaver> saver, unsigned long window, int width, int height,
         const GLWindowOptions& gl);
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
    // gone (destroyed by someone else).  Asks the server.
    bool lost_window() const;
    // Stops the saver, which closes its window; a second call does nothing.
    void stop();

    unsigned long window() const { return window_; }

private:
    Display* display_;
    std::unique_ptr<BScreenSaver> saver_;
    HostWindow* host_ = nullptr;  // owned; the module may hide it, not delete it
    unsigned long window_;
    int width_, height_;
    GLWindowOptions gl_;
    bool running_ = false;
    int32 frame_ = 0;
    bigtime_t next_draw_ = 0;
    // The X windows the module made inside ours at frame 0.
    std::vector<unsigned long> show_windows_;
};

// The children of X window `window`, as the server has them now (none when
// it has gone).
std::vector<unsigned long> window_children(Display* display, unsigned long window);

#endif
