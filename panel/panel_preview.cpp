/*
 * Runs a real display window that draws into frames shared with a GTK area. The constructor makes
 * the frames, the area and the show in that order; SetRots then changes the speed through
 * rots_to_speed, which clamps it.
 */
#include "panel/panel_preview.h"

#include "module/quindle.h"
#include "platform/gl/gl_options.h"
#include "platform/gl/offscreen_frames.h"
#include "platform/gtk/gtk_panel.h"
#include "platform/gtk/gtk_preview.h"
#include "window/glcubewindow.h"

PanelPreview::PanelPreview(GtkPanelWindow& window, int32 rots)
    : frames_(std::make_shared<OffscreenFrames>(kWidth, kHeight)) {
    area_ = std::make_unique<GtkPreviewArea>(frames_, window.Widget(), kWidth, kHeight);
    window.AddBesideViews(area_->Widget());
    GLWindowOptions options;
    options.offscreen = frames_;
    show_ = new GLCubeWindow(BRect(0, 0, kWidth - 1, kHeight - 1), kWindowTitle, options);
    SetRots(rots);
}

PanelPreview::~PanelPreview() {
    if (show_) {
        // Quit expects the lock and deletes the window itself.
        show_->Lock();
        show_->Quit();
    }
    show_ = nullptr;
    area_.reset();
}

void PanelPreview::SetRots(int32 rots) {
    if (show_) show_->speed = rots_to_speed(rots);
}
