// A picture in the settings panel that shows the frames a GL window draws
// off the screen (platform/gl/offscreen_frames.h): each new frame is
// painted as it comes, at the area's size in the screen's pixels (twice
// as many at a scale of 2), and the frames are wanted only while the area
// can be seen (mapped, its window neither hidden nor minimised).
// Everything here runs on the panel's main loop; the frames come from the
// window's render thread.
#ifndef QUINDLE_PLATFORM_GTK_GTK_PREVIEW_H
#define QUINDLE_PLATFORM_GTK_GTK_PREVIEW_H

#include "platform/gl/offscreen_frames.h"
#include "platform/posix/wake_pipe.h"

#include <memory>

typedef struct _GtkWidget GtkWidget;

class GtkPreviewArea {
public:
    // An area `width` x `height` (GTK's units) for the frames of `frames`,
    // inside the top-level `window`.  Make it before the GL window that
    // draws for `frames` starts, and delete it after that window has gone.
    GtkPreviewArea(std::shared_ptr<OffscreenFrames> frames, GtkWidget* window, int width, int height);
    // Stops watching; the widget goes with its container.
    ~GtkPreviewArea();
    GtkPreviewArea(const GtkPreviewArea&) = delete;
    GtkPreviewArea& operator=(const GtkPreviewArea&) = delete;

    GtkWidget* Widget() const { return area_; }
    // Frames painted so far.
    uint64 Painted() const { return painted_; }

private:
    // Tells the frames whether the area can be seen now.
    void update_seen();
    // Tells the frames the area's size in the screen's pixels.
    void update_size();
    // Paints the newest frame, centred, on black.
    void paint(struct _cairo* cr);

    std::shared_ptr<OffscreenFrames> frames_;
    GtkWidget* area_ = nullptr;
    GtkWidget* window_ = nullptr;
    unsigned long state_handler_ = 0;
    unsigned watch_ = 0;  // the wake pipe's source on the main loop
    WakePipe wake_;
    OffscreenPicture picture_;
    uint64 painted_ = 0;
};

#endif
