// How a GL window shows its frames, given by whoever makes the window (the
// host for each monitor or target window, a test) rather than set for the
// whole process, so that windows with different options live side by side.
#ifndef QUINDLE_PLATFORM_GL_GL_OPTIONS_H
#define QUINDLE_PLATFORM_GL_GL_OPTIONS_H

#include "platform/kits/defs.h"
#include "platform/gl/gl_input.h"
#include "platform/gl/gl_report.h"
#include "platform/gl/window_icon.h"
#include "platform/kits/window.h"

#include <functional>
#include <memory>
#include <string>

struct GLWindowOptions {
    // Embedding: a nonzero X window id makes the GL window a child of that
    // window (no title, no window-manager decoration), placed at its frame's
    // position relative to it.  It follows the parent's size, selects no
    // key, button or motion input (those go on to the parent), and never
    // hides, unmaps or destroys the parent.  0 makes an ordinary managed
    // top-level window.
    unsigned long parent_xid = 0;
    // Frames per second and the program's CPU load in the window's
    // bottom-left corner, updated about once a second while frames are shown.
    bool frame_rate_overlay = false;
    // At least this many microseconds between two shown frames, on top of
    // the usual pacing (0: no extra wait; negative counts as 0).
    bigtime_t frame_delay_us = 0;
    // Multisampling (kAntialiasSamples samples a pixel, or the most the
    // driver offers below that): 1 on, 0 off, -1 on where GL_RENDERER names
    // a GPU and off on a software renderer (whatever software_renderer
    // says, which sets the pace only).
    int antialias = -1;
    // For tests: 1 paces as on a software renderer, 0 as on a GPU; -1 lets
    // GL_RENDERER decide.
    int software_renderer = -1;
    // X11: choose, of the cheapest configurations, one whose swap keeps the
    // back buffer (GLX_SWAP_COPY_OML), so that each frame is known to be
    // drawn on the one before and draws again only what changed, where GLX
    // has no GLX_EXT_buffer_age to say so.  Off by default: on Mesa's
    // software renderer a scissored clear is drawn as a quad and costs more
    // than the whole clear it saves (1920 x 1080: 2.1 against 1.5 ms of CPU
    // a frame); tests turn it on to draw in part there.
    bool keep_back_buffer = false;
    // The native Wayland back end ($WAYLAND_DISPLAY's compositor) instead of
    // X11: a toplevel window, or with wayland_fullscreen one covering the
    // output named wayland_output (xdg-output's name; empty: the
    // compositor's choice).
    bool wayland = false;
    bool wayland_fullscreen = false;
    std::string wayland_output;
    // Full screen on a layer shell: the window takes the keyboard for
    // itself and reports its loss (GLInputKind::FocusLost).  One window of
    // a show does, so that the focus never moves between its outputs.
    bool wayland_keyboard = true;
    // Where the window says why it asked be_app to quit (null: nowhere).
    std::shared_ptr<GLWindowReport> report;
    // A top-level window's icon, where the window system shows one; the
    // program hands its own (empty: no icon).
    WindowIcon icon;
    // Who hears the input the window itself receives (keys, buttons,
    // pointer motion and touches on a Wayland surface; the close of a
    // top-level window), on the window's event thread, and decides what it
    // means.  Null: nobody; a close then asks to quit as any window's does.
    std::function<void(const GLInput&)> input;
};

// A window that hands the GL windows opened over its views their options:
// the host's window for the target it stands for, which the module finds
// as its view's window.  Only such a window carries GL options.
class GLOptionsHolder {
public:
    virtual const GLWindowOptions& GLOptions() const = 0;

protected:
    ~GLOptionsHolder() = default;
};

// The options for a GL window opened over the views of `window`: those of
// its holder (when it is one), else the defaults.
inline GLWindowOptions gl_options_for(const BWindow* window) {
    const auto* holder = dynamic_cast<const GLOptionsHolder*>(window);
    return holder ? holder->GLOptions() : GLWindowOptions();
}

// Mesa's llvmpipe rasterises on as many threads as there are cores; for a
// picture like the cube's the extra threads cost more CPU in hand-overs
// than they save (at 1920 x 1080 and 30 frames a second, CPU seconds per
// second: 1.2 with fifteen threads, 0.27 with one, 0.25 with none).  Sets
// LP_NUM_THREADS to 0 unless the user chose a value.  Call it at the
// program's start, before any thread runs (setenv races with getenv).
void tune_software_renderer();

#endif
