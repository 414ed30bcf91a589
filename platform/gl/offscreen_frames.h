// The meeting point of a GL window drawn off the screen and whoever shows
// its frames (the settings panel's preview): the window's back end hands
// every frame it draws over here, and learns from here the size to draw
// at and whether the frames can be seen at all.  No window system: the
// viewer paints the frames where it likes.
//
// Threads: the viewer's calls come from any one thread (its main loop);
// Publish comes from the window's render thread; the back end's listener
// is told on whichever thread changed the size or the seen state.
#ifndef QUINDLE_PLATFORM_GL_OFFSCREEN_FRAMES_H
#define QUINDLE_PLATFORM_GL_OFFSCREEN_FRAMES_H

#include "platform/kits/defs.h"

#include <functional>
#include <mutex>
#include <vector>

// One frame: width x height pixels, 0x00RRGGBB each, the top row first.
struct OffscreenPicture {
    int width = 0, height = 0;
    std::vector<uint32> pixels;
    uint64 number = 0;  // frames published before and with this one
};

class OffscreenFrames {
public:
    // `width` x `height` pixels to start with, not seen.
    OffscreenFrames(int width, int height);
    OffscreenFrames(const OffscreenFrames&) = delete;
    OffscreenFrames& operator=(const OffscreenFrames&) = delete;

    // The viewer's side.  The size to draw at from now on (at least 1 x 1).
    void SetSize(int width, int height);
    // Whether the viewer shows the frames now; a window nobody sees draws
    // nothing.
    void SetSeen(bool seen);
    // Called on the render thread after each frame published; set it
    // before the window starts drawing (it is not guarded).
    void SetFrameHook(std::function<void()> hook) { frame_hook_ = std::move(hook); }
    // Copies the newest frame into *into when it is newer than into->number;
    // false when there is none newer.
    bool TakeNewer(OffscreenPicture* into) const;
    // Frames published so far.
    uint64 Count() const;

    // The back end's side.  `changed` is called whenever the size or the
    // seen state changes (null: nobody listens any more); the back end
    // reads both with Wanted.
    void Listen(std::function<void()> changed);
    void Wanted(int* width, int* height, bool* seen) const;
    // A frame drawn: `rows` holds height rows of `width` 0xAARRGGBB
    // pixels, the bottom row first, as glReadPixels gives them.
    void Publish(const uint32* rows, int width, int height);

private:
    // Tells the listener, outside the lock.
    void changed();

    mutable std::mutex mutex_;
    int width_, height_;
    bool seen_ = false;
    OffscreenPicture latest_;
    std::function<void()> listener_;
    std::function<void()> frame_hook_;
};

#endif
