// Client-side decorations for a toplevel through libdecor, for
// compositors that offer no server-side ones (GNOME's mutter, weston) or
// do not draw them (KWin without a decoration plug-in): a
// title bar with the title, close, maximise and minimise buttons, and
// borders to move and resize the window by.  libdecor is loaded at run
// time; where it or a plug-in to draw with is missing the window stays
// undecorated, and nothing is printed.
//
// Threads: create() on the thread that opens the window, before another
// thread dispatches the connection; the handlers then run on the thread
// that dispatches the default queue; the rest may come from any thread
// (the caller serialises them).
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_DECOR_FRAME_H
#define QUINDLE_PLATFORM_WAYLAND_WL_DECOR_FRAME_H

#include <functional>
#include <memory>
#include <string>

struct libdecor;
struct libdecor_configuration;
struct libdecor_frame;
struct wl_display;
struct wl_surface;

class WlDecorFrame {
public:
    struct Handlers {
        // A new configuration: the content size it asks for (0 x 0: the
        // window's choice).  Answer it with commit().
        std::function<void(libdecor_configuration* configuration, int width, int height)> configure;
        // The frame's close button or the compositor asks to close.
        std::function<void()> close;
        // The frame's own subsurfaces changed: commit the window's surface.
        std::function<void()> commit;
    };

    // True when libdecor and at least one plug-in are installed.
    static bool available();
    // Decorates `surface` (the window's content, logical pixels) as a
    // toplevel with `title` and `app_id`; null when libdecor is missing
    // or refuses.
    static std::unique_ptr<WlDecorFrame> create(wl_display* display, wl_surface* surface, const std::string& title,
                                                const std::string& app_id, Handlers handlers);
    // Drops the frame and its context (the surface stays).
    ~WlDecorFrame();
    WlDecorFrame(const WlDecorFrame&) = delete;
    WlDecorFrame& operator=(const WlDecorFrame&) = delete;

    // Answers `configuration` (null: none, the window's own change) with a
    // content of width x height logical pixels.
    void commit(libdecor_configuration* configuration, int width, int height);
    // Maps the frame: its initial commit.
    void map();

private:
    WlDecorFrame() = default;
    static void on_configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
    static void on_close(libdecor_frame* frame, void* data);
    static void on_commit(libdecor_frame* frame, void* data);
    static void on_dismiss_popup(libdecor_frame* frame, const char* seat, void* data);

    Handlers handlers_;
    libdecor* context_ = nullptr;
    libdecor_frame* frame_ = nullptr;
};

#endif
