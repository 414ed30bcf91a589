/*
 * Carries frames from a render thread to a GTK drawing area. The frame hook wakes a pipe, a main
 * loop source drains it and queues a draw, and the draw handler takes the newest picture and
 * paints it. Size and visibility go the other way, from widget and window signals into the shared
 * frames object.
 */
#include "platform/gtk/gtk_preview.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

GtkPreviewArea::GtkPreviewArea(std::shared_ptr<OffscreenFrames> frames, GtkWidget* window, int width, int height)
    : frames_(std::move(frames)), window_(window) {
    area_ = gtk_drawing_area_new();
    // A new widget's reference is floating; sinking it gives this object its own, so area_ stays
    // valid until the destructor even if the container goes first.
    g_object_ref_sink(area_);
    gtk_widget_set_size_request(area_, width, height);
    g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, void* self) -> gboolean {
                         static_cast<GtkPreviewArea*>(self)->paint(cr);
                         return TRUE;
                     }),
                     this);
    auto seen = +[](GtkWidget*, void* self) { static_cast<GtkPreviewArea*>(self)->update_seen(); };
    g_signal_connect(area_, "map", G_CALLBACK(seen), this);
    g_signal_connect(area_, "unmap", G_CALLBACK(seen), this);
    g_signal_connect_swapped(area_, "size-allocate", G_CALLBACK(+[](void* self) {
                                 static_cast<GtkPreviewArea*>(self)->update_size();
                             }),
                             this);
    g_signal_connect_swapped(area_, "notify::scale-factor", G_CALLBACK(+[](void* self) {
                                 static_cast<GtkPreviewArea*>(self)->update_size();
                             }),
                             this);
    // Hidden, minimised or unmapped by the window manager: no frames.
    state_handler_ = g_signal_connect_swapped(window_, "window-state-event", G_CALLBACK(+[](void* self) -> gboolean {
                                                  static_cast<GtkPreviewArea*>(self)->update_seen();
                                                  return FALSE;
                                              }),
                                              this);
    // A frame drawn on the render thread wakes the main loop, which
    // paints it.
    frames_->SetFrameHook([this] { wake_.Wake(); });
    watch_ = g_unix_fd_add(
        wake_.fd(), G_IO_IN,
        +[](int, GIOCondition, void* data) -> gboolean {
            auto* self = static_cast<GtkPreviewArea*>(data);
            // Drained before the draw is queued, so a frame that arrives in between makes the pipe
            // readable again and leads to another draw.
            self->wake_.Drain();
            gtk_widget_queue_draw(self->area_);
            return G_SOURCE_CONTINUE;
        },
        this);
}

GtkPreviewArea::~GtkPreviewArea() {
    // The source goes while wake_ still has its descriptor open, since members are destroyed after
    // this body.
    if (watch_) g_source_remove(watch_);
    g_signal_handler_disconnect(window_, state_handler_);
    frames_->SetSeen(false);
    // The hook captures this, and the shared frames object may outlive it.
    frames_->SetFrameHook(nullptr);
    g_signal_handlers_disconnect_by_data(area_, this);
    g_object_unref(area_);
}

void GtkPreviewArea::update_seen() {
    // An iconified window can still have its area mapped, so the window's state counts too.
    bool seen = gtk_widget_get_mapped(area_);
    if (GdkWindow* w = gtk_widget_get_window(window_))
        seen = seen && !(gdk_window_get_state(w) & (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED));
    frames_->SetSeen(seen);
}

void GtkPreviewArea::update_size() {
    const int scale = gtk_widget_get_scale_factor(area_);
    frames_->SetSize(gtk_widget_get_allocated_width(area_) * scale, gtk_widget_get_allocated_height(area_) * scale);
}

void GtkPreviewArea::paint(cairo_t* cr) {
    const int width = gtk_widget_get_allocated_width(area_), height = gtk_widget_get_allocated_height(area_);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    frames_->TakeNewer(&picture_);
    if (picture_.number == 0) return;
    // The pixels are taken as packed rows of 4 bytes a pixel: a width of 600 must give a stride of
    // 2400, or the area stays black.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, picture_.width);
    if (stride != picture_.width * 4) return;
    // The surface borrows picture_'s pixels without copying them, so it is destroyed before a
    // later draw can replace them.
    cairo_surface_t* frame = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture_.pixels.data()),
                                                                 CAIRO_FORMAT_RGB24, picture_.width, picture_.height,
                                                                 stride);
    // A frame of the screen's pixels: as many of them as the area covers.
    const int scale = gtk_widget_get_scale_factor(area_);
    cairo_surface_set_device_scale(frame, scale, scale);
    // Offsets are in GTK's units: 500 pixels at scale 2 cover 250, so an area 300 wide leaves 25
    // on the left. A larger picture gets a negative offset and is cropped equally at both ends.
    cairo_set_source_surface(cr, frame, (width - double(picture_.width) / scale) / 2,
                             (height - double(picture_.height) / scale) / 2);
    cairo_paint(cr);
    cairo_surface_destroy(frame);
    ++painted_;
}
