#include "platform/wayland/wl_window_surfaces.h"

#include "platform/wayland/wl_overlay_picture.h"
#include "platform/wayland/wl_connection.h"
#include "platform/wayland/wl_decor_frame.h"
#include "platform/wayland/wl_scale_tracker.h"
#include "platform/wayland/wl_shm_buffer.h"

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0xff000000;
// The window's black is a buffer this many times smaller than the window,
// scaled up by wp_viewporter by exactly this factor: a power of two keeps
// the scale exact in the compositor's fixed-point arithmetic (a one-pixel
// buffer scaled to 1080 rows leaves the last 6 uncovered with wlroots'
// software renderer).
constexpr int kBlackScale = 8;
// The layer surface's namespace, which compositors show to the user.
constexpr const char* kLayerNamespace = "quindle";
constexpr uint32 kAllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

}  // namespace

struct WlWindowSurfaces::Impl {
    WlConnection& c;
    WlSurfaceOptions options;
    Handlers handlers;

    wl_surface* base = nullptr;     // the black window
    wl_surface* gl = nullptr;       // the GL drawable
    wl_surface* ov = nullptr;       // the frame-rate overlay
    wl_subsurface* gl_sub = nullptr;
    wl_subsurface* ov_sub = nullptr;
    wp_viewport* viewport = nullptr;
    wp_viewport* gl_viewport = nullptr;   // the drawable's size in logical pixels
    wp_viewport* ov_viewport = nullptr;   // the overlay's
    wp_fractional_scale_v1* fractional = nullptr;
    int scale_watch = 0;                  // the connection's watch of the outputs' scales
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    // The compositor said it draws the frame (before the first configure).
    bool server_side = false;
    // The first configure came without that: the window is to be framed
    // through libdecor instead (create() does it, before any other thread
    // dispatches).
    bool frame_here = false;
    zwlr_layer_surface_v1* layer = nullptr;
    // A window's frame drawn here where the compositor draws none.
    std::unique_ptr<WlDecorFrame> decor;
    bool decor_tried = false;  // libdecor asked for a frame once
    std::atomic<bool> configuring{false};  // a configure is being answered

    // Under mutex: the state the compositor's events and the callers share.
    mutable std::mutex mutex;
    int width = 1, height = 1;
    int pending_width = 0, pending_height = 0;  // a toplevel's configure, until its xdg_surface's
    bool want_mapped = false;
    bool configured = false;   // the current role's configure acknowledged
    bool committed = false;    // the initial commit (no buffer) made since the last unmap
    bool mapped = false;       // a buffer attached
    // The frame callback of the commit that mapped a window that takes
    // the keyboard, until it comes or the window unmaps.
    wl_callback* keyboard_check = nullptr;
    std::unique_ptr<WlShmBuffer> black;     // an eighth of the window's size, or all of it without viewporter
    std::unique_ptr<WlShmBuffer> overlay;   // the overlay's picture
    int overlay_x = 0, overlay_y = 0;   // logical
    // The window's scale: the outputs it is on, the compositor's
    // preferred scale, the scale the sizes given out are in and the size
    // the handler was last told (the one asked for at first) (mutex).
    WlScaleTracker scales;

    Impl(WlConnection& conn, WlSurfaceOptions o, Handlers h)
        : c(conn), options(std::move(o)), handlers(std::move(h)),
          scales(c.viewporter() && c.fractional_scale_manager(),
                 [&conn](const void* output) {
                     return conn.output_scale(static_cast<wl_output*>(const_cast<void*>(output)));
                 },
                 options.output ? c.output(options.output) : nullptr, std::max(options.width, 1),
                 std::max(options.height, 1)) {
        width = options.width > 0 ? options.width : 1;
        height = options.height > 0 ? options.height : 1;
    }

    // The window's size in physical pixels when it or the scale is not
    // what the handler was last told (which it then becomes): at a new
    // scale the drawable is placed again in logical pixels even where
    // the physical size stays; mutex held.
    bool new_physical_size(int* w, int* h) { return scales.tell(width, height, w, h); }

    // A surface that takes no input (events then all come to the window's
    // own surface, in its coordinates).
    wl_surface* input_free_surface() {
        wl_surface* s = wl_compositor_create_surface(c.compositor());
        wl_region* none = wl_compositor_create_region(c.compositor());
        wl_surface_set_input_region(s, none);
        wl_region_destroy(none);
        return s;
    }

    // Marks all of `s` opaque.
    void set_opaque(wl_surface* s) {
        wl_region* all = wl_compositor_create_region(c.compositor());
        wl_region_add(all, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_set_opaque_region(s, all);
        wl_region_destroy(all);
    }

    // The black picture for a window of the current size; mutex held.
    bool attach_black() {
        const int black_scale = viewport ? kBlackScale : 1;
        const int bw = (width + black_scale - 1) / black_scale, bh = (height + black_scale - 1) / black_scale;
        if (!black || black->width() != bw || black->height() != bh)
            black = WlShmBuffer::create(c.shm(), bw, bh, kBlack);
        if (viewport) {
            // The source, width / black_scale by height / black_scale buffer
            // pixels, is exact in wl_fixed's 8 fraction bits.
            wp_viewport_set_source(viewport, 0, 0, wl_fixed_t(width * 256 / black_scale),
                                   wl_fixed_t(height * 256 / black_scale));
            wp_viewport_set_destination(viewport, width, height);
        }
        if (!black) return false;
        wl_surface_attach(base, black->buffer(), 0, 0);
        wl_surface_damage_buffer(base, 0, 0, INT32_MAX, INT32_MAX);
        return true;
    }

    // Asks, with the commit that maps the window, for the frame callback
    // that tells whether the keyboard came with it; mutex held.  A
    // compositor gives an exclusive layer surface the keyboard while it
    // handles the commit that maps it (sway sends the enter then), before
    // it shows that picture and says the frame is done: the done without
    // the enter before it means another client keeps the keyboard.
    void check_keyboard_with_map() {
        if (!layer || !options.keyboard || keyboard_check) return;
        keyboard_check = wl_surface_frame(base);
        wl_callback_add_listener(keyboard_check, &kKeyboardCheckListener, this);
    }

    // Forgets the keyboard check of a mapping that is over; mutex held.
    void drop_keyboard_check() {
        if (keyboard_check) wl_callback_destroy(keyboard_check);
        keyboard_check = nullptr;
    }

    static void on_keyboard_check(void* data, wl_callback*, uint32) {
        Impl* p = static_cast<Impl*>(data);
        bool withheld;
        {
            std::lock_guard<std::mutex> g(p->mutex);
            p->drop_keyboard_check();
            withheld = p->mapped && p->c.has_keyboard() && !p->c.keyboard_on(p->base);
        }
        if (withheld && p->handlers.keyboard_withheld) p->handlers.keyboard_withheld();
    }
    static constexpr wl_callback_listener kKeyboardCheckListener = {on_keyboard_check};

    // The overlay's place; mutex held.
    void place_overlay() {
        if (ov_sub) wl_subsurface_set_position(ov_sub, overlay_x, overlay_y);
    }

    // The configure of the current role with the size it gives (0: ours),
    // acknowledged and answered with the window's picture once it is to be
    // shown.
    // A decorated window's configuration is answered through its frame
    // (`decor_config`), once its size is known.
    void configure(uint32 serial, int w, int h, libdecor_configuration* decor_config = nullptr) {
        bool resized = false, now_mapped = false;
        int nw, nh;
        {
            std::lock_guard<std::mutex> g(mutex);
            configuring.store(true);
            const bool was_mapped = mapped;
            if (xdg) xdg_surface_ack_configure(xdg, serial);
            if (layer) zwlr_layer_surface_v1_ack_configure(layer, serial);
            configured = true;
            // An output's new scale may come just before the configure it
            // brings (sway sends the scale, the configure, then the
            // output's done): one new size, at the new scale.
            scales.rescale();
            if (w > 0 && h > 0) {
                width = w;
                height = h;
            }
            resized = new_physical_size(&nw, &nh);
            if (decor) decor->commit(decor_config, width, height);
            if (want_mapped) {
                if (attach_black()) mapped = true;
                place_overlay();
            }
            if (mapped && !was_mapped) check_keyboard_with_map();
            wl_surface_commit(base);
            now_mapped = mapped && !was_mapped;
            configuring.store(false);
        }
        c.flush();
        if (resized && handlers.resized) handlers.resized(nw, nh);
        if (now_mapped && handlers.mapped) handlers.mapped(true);
    }

    // Takes the wanted scale, after `change` (null: none) to what it
    // follows; a change is a new size in physical pixels.  Event thread,
    // or before it runs.
    void rescale(const std::function<void(WlScaleTracker&)>& change = nullptr) {
        int nw, nh;
        {
            std::lock_guard<std::mutex> g(mutex);
            if (change) change(scales);
            if (!scales.rescale() || !configured || !new_physical_size(&nw, &nh)) return;
        }
        if (handlers.resized) handlers.resized(nw, nh);
    }

    static void on_enter(void* data, wl_surface*, wl_output* output) {
        static_cast<Impl*>(data)->rescale([output](WlScaleTracker& t) { t.enter(output); });
    }
    static void on_leave(void* data, wl_surface*, wl_output* output) {
        static_cast<Impl*>(data)->rescale([output](WlScaleTracker& t) { t.leave(output); });
    }
    static constexpr wl_surface_listener kSurfaceListener = {on_enter, on_leave};

    static void on_preferred_scale(void* data, wp_fractional_scale_v1*, uint32 per_120) {
        static_cast<Impl*>(data)->rescale([per_120](WlScaleTracker& t) { t.prefer(per_120); });
    }
    static constexpr wp_fractional_scale_v1_listener kFractionalListener = {on_preferred_scale};

    // The initial commit of a role (no buffer), which asks for the first
    // configure; mutex held.
    void initial_commit() {
        configured = false;
        committed = true;
        wl_surface_attach(base, nullptr, 0, 0);
        wl_surface_commit(base);
    }

    // --- xdg_surface / xdg_toplevel ---
    static void on_xdg_configure(void* data, xdg_surface*, uint32 serial) {
        Impl* p = static_cast<Impl*>(data);
        int w, h;
        {
            std::lock_guard<std::mutex> g(p->mutex);
            // Server-side decorations asked for and not given: this role
            // is left unacknowledged for a frame of libdecor's.
            if (p->decoration && !p->server_side && !p->configured && !p->decor_tried && WlDecorFrame::available()) {
                p->frame_here = true;
                return;
            }
            w = p->pending_width;
            h = p->pending_height;
        }
        p->configure(serial, w, h);
    }
    static constexpr xdg_surface_listener kXdgSurfaceListener = {on_xdg_configure};

    static void on_toplevel_configure(void* data, xdg_toplevel*, int32 w, int32 h, wl_array*) {
        Impl* p = static_cast<Impl*>(data);
        std::lock_guard<std::mutex> g(p->mutex);
        p->pending_width = w;
        p->pending_height = h;
    }
    static void on_toplevel_close(void* data, xdg_toplevel*) {
        Impl* p = static_cast<Impl*>(data);
        if (p->handlers.closed) p->handlers.closed();
    }
    static void on_toplevel_bounds(void*, xdg_toplevel*, int32, int32) {}
    static void on_toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
    static constexpr xdg_toplevel_listener kToplevelListener = {on_toplevel_configure, on_toplevel_close,
                                                                on_toplevel_bounds, on_toplevel_capabilities};

    static void on_decoration_configure(void* data, zxdg_toplevel_decoration_v1*, uint32 mode) {
        Impl* p = static_cast<Impl*>(data);
        std::lock_guard<std::mutex> g(p->mutex);
        p->server_side = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
    }
    static constexpr zxdg_toplevel_decoration_v1_listener kDecorationListener = {on_decoration_configure};

    // --- layer surface ---
    static void on_layer_configure(void* data, zwlr_layer_surface_v1*, uint32 serial, uint32 w, uint32 h) {
        static_cast<Impl*>(data)->configure(serial, int(w), int(h));
    }
    static void on_layer_closed(void* data, zwlr_layer_surface_v1*) {
        Impl* p = static_cast<Impl*>(data);
        if (p->handlers.closed) p->handlers.closed();
    }
    static constexpr zwlr_layer_surface_v1_listener kLayerListener = {on_layer_configure, on_layer_closed};

    // The frame's parts changed outside a configure: they show with a
    // commit of the window's surface (a configure's answer commits it
    // anyway, under the lock it holds).
    void commit_for_frame() {
        if (configuring.load()) return;
        {
            std::lock_guard<std::mutex> g(mutex);
            if (!configured) return;
            wl_surface_commit(base);
        }
        c.flush();
    }

    // Frames the window through libdecor (which gives it its toplevel
    // role); false where libdecor cannot.
    bool make_decor_frame() {
        decor_tried = true;
        if (!WlDecorFrame::available()) return false;
        decor = WlDecorFrame::create(c.display(), base, options.title, options.app_id,
                                     WlDecorFrame::Handlers{
                                         [this](libdecor_configuration* config, int w, int h) {
                                             configure(0, w, h, config);
                                         },
                                         [this] {
                                             if (handlers.closed) handlers.closed();
                                         },
                                         [this] { commit_for_frame(); }});
        if (!decor) return false;
        decor->map();
        return true;
    }

    // The compositor did not say it draws the window's frame: the toplevel
    // it has not seen acknowledged goes, and libdecor frames the window
    // (the surface has no buffer yet, so it may take the role again).
    // False when the compositor goes meanwhile.
    bool frame_through_libdecor(std::string* error) {
        zxdg_toplevel_decoration_v1_destroy(decoration);
        decoration = nullptr;
        xdg_toplevel_destroy(toplevel);
        toplevel = nullptr;
        xdg_surface_destroy(xdg);
        xdg = nullptr;
        {
            std::lock_guard<std::mutex> g(mutex);
            frame_here = false;
            configured = false;
        }
        if (!make_decor_frame()) {
            // libdecor refused after all: the window goes undecorated.
            if (!make_role(error)) return false;
            std::lock_guard<std::mutex> g(mutex);
            initial_commit();
        }
        if (!c.roundtrip()) {
            *error = c.failure();
            return false;
        }
        return true;
    }

    // Gives the base surface its role.
    bool make_role(std::string* error) {
        wl_output* output = options.output ? c.output(options.output) : nullptr;
        if (options.role == WlRole::Fullscreen && c.layer_shell()) {
            layer = zwlr_layer_shell_v1_get_layer_surface(c.layer_shell(), base, output,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kLayerNamespace);
            zwlr_layer_surface_v1_add_listener(layer, &kLayerListener, this);
            zwlr_layer_surface_v1_set_size(layer, 0, 0);
            zwlr_layer_surface_v1_set_anchor(layer, kAllEdges);
            zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
            zwlr_layer_surface_v1_set_keyboard_interactivity(
                layer, options.keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                        : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
            return true;
        }
        if (options.role == WlRole::Window && !c.decoration_manager() && make_decor_frame()) return true;
        xdg = xdg_wm_base_get_xdg_surface(c.wm_base(), base);
        xdg_surface_add_listener(xdg, &kXdgSurfaceListener, this);
        toplevel = xdg_surface_get_toplevel(xdg);
        xdg_toplevel_add_listener(toplevel, &kToplevelListener, this);
        xdg_toplevel_set_title(toplevel, options.title.c_str());
        xdg_toplevel_set_app_id(toplevel, options.app_id.c_str());
        if (options.role == WlRole::Fullscreen) {
            xdg_toplevel_set_fullscreen(toplevel, output);
        } else if (c.decoration_manager()) {
            decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(c.decoration_manager(), toplevel);
            zxdg_toplevel_decoration_v1_add_listener(decoration, &kDecorationListener, this);
            zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        }
        (void)error;
        return true;
    }

    ~Impl() {
        drop_keyboard_check();
        if (scale_watch) c.unwatch_scales(scale_watch);
        if (fractional) wp_fractional_scale_v1_destroy(fractional);
        if (gl_viewport) wp_viewport_destroy(gl_viewport);
        if (ov_viewport) wp_viewport_destroy(ov_viewport);
        decor.reset();
        if (decoration) zxdg_toplevel_decoration_v1_destroy(decoration);
        if (toplevel) xdg_toplevel_destroy(toplevel);
        if (xdg) xdg_surface_destroy(xdg);
        if (layer) zwlr_layer_surface_v1_destroy(layer);
        if (viewport) wp_viewport_destroy(viewport);
        if (ov_sub) wl_subsurface_destroy(ov_sub);
        if (gl_sub) wl_subsurface_destroy(gl_sub);
        for (wl_surface* s : {ov, gl, base})
            if (s) wl_surface_destroy(s);
        overlay.reset();
        black.reset();
        c.flush();
    }
};

constexpr xdg_surface_listener WlWindowSurfaces::Impl::kXdgSurfaceListener;
constexpr xdg_toplevel_listener WlWindowSurfaces::Impl::kToplevelListener;
constexpr zwlr_layer_surface_v1_listener WlWindowSurfaces::Impl::kLayerListener;
constexpr wl_surface_listener WlWindowSurfaces::Impl::kSurfaceListener;
constexpr wl_callback_listener WlWindowSurfaces::Impl::kKeyboardCheckListener;
constexpr wp_fractional_scale_v1_listener WlWindowSurfaces::Impl::kFractionalListener;
constexpr zxdg_toplevel_decoration_v1_listener WlWindowSurfaces::Impl::kDecorationListener;

WlWindowSurfaces::WlWindowSurfaces(WlConnection& connection, WlSurfaceOptions options, Handlers handlers)
    : p_(new Impl(connection, std::move(options), std::move(handlers))) {}

WlWindowSurfaces::~WlWindowSurfaces() = default;

bool WlWindowSurfaces::create(std::string* error) {
    Impl& p = *p_;
    p.base = wl_compositor_create_surface(p.c.compositor());
    wl_surface_add_listener(p.base, &Impl::kSurfaceListener, &p);
    p.set_opaque(p.base);
    if (p.c.viewporter()) p.viewport = wp_viewporter_get_viewport(p.c.viewporter(), p.base);
    p.gl = p.input_free_surface();
    p.set_opaque(p.gl);
    if (p.c.viewporter()) p.gl_viewport = wp_viewporter_get_viewport(p.c.viewporter(), p.gl);
    if (p.c.viewporter() && p.c.fractional_scale_manager()) {
        p.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(p.c.fractional_scale_manager(), p.base);
        wp_fractional_scale_v1_add_listener(p.fractional, &Impl::kFractionalListener, &p);
    }
    p.scale_watch = p.c.watch_scales([&p] { p.rescale(); });
    // On a layer surface a synchronised subsurface: each frame shows with
    // the window's commit that follows it (present()), since sway 1.7 does
    // not repaint for a commit of a layer surface's desynchronised
    // subsurface, whose frames would then not be seen.  Elsewhere the
    // subsurface is desynchronised and each frame shows with its own
    // commit: the compositor handles one commit a frame, not two.
    p.gl_sub = wl_subcompositor_get_subsurface(p.c.subcompositor(), p.gl, p.base);
    if (!p.make_role(error)) return false;
    if (!p.layer) wl_subsurface_set_desync(p.gl_sub);
    {
        std::lock_guard<std::mutex> g(p.mutex);
        p.initial_commit();
    }
    if (!p.c.roundtrip()) {
        *error = p.c.failure();
        return false;
    }
    return !p.frame_here || p.frame_through_libdecor(error);
}

bool WlWindowSurfaces::uses_layer_shell() const { return p_->layer != nullptr; }

bool WlWindowSurfaces::takes_keyboard() const { return p_->layer != nullptr && p_->options.keyboard; }

wl_surface* WlWindowSurfaces::drawable() const { return p_->gl; }

void WlWindowSurfaces::show() {
    Impl& p = *p_;
    bool now_mapped = false;
    {
        std::lock_guard<std::mutex> g(p.mutex);
        p.want_mapped = true;
        if (!p.committed) {
            p.initial_commit();
        } else if (p.configured && !p.mapped) {
            now_mapped = p.mapped = p.attach_black();
            p.place_overlay();
            if (now_mapped) p.check_keyboard_with_map();
            wl_surface_commit(p.base);
        }
    }
    p.c.flush();
    if (now_mapped && p.handlers.mapped) p.handlers.mapped(true);
}

void WlWindowSurfaces::hide() {
    Impl& p = *p_;
    {
        std::lock_guard<std::mutex> g(p.mutex);
        p.want_mapped = false;
        if (!p.mapped) return;
        p.mapped = false;
        p.drop_keyboard_check();
        // An unmapped role starts again with an initial commit.
        p.committed = false;
        p.configured = false;
        // The drawable and the overlay go first, with a commit of the
        // still black window: sway 1.7 repaints nothing where a layer
        // surface's subsurfaces were when it unmaps with them, and the
        // last frame would stay on the output.
        for (wl_surface* s : {p.gl, p.ov})
            if (s) {
                wl_surface_attach(s, nullptr, 0, 0);
                wl_surface_commit(s);
            }
        wl_surface_commit(p.base);
        wl_surface_attach(p.base, nullptr, 0, 0);
        wl_surface_commit(p.base);
    }
    p.c.flush();
    if (p.handlers.mapped) p.handlers.mapped(false);
}

void WlWindowSurfaces::size(int* width, int* height) const {
    std::lock_guard<std::mutex> g(p_->mutex);
    *width = p_->scales.scale().physical(p_->width);
    *height = p_->scales.scale().physical(p_->height);
}

WlScale WlWindowSurfaces::scale() const {
    std::lock_guard<std::mutex> g(p_->mutex);
    return p_->scales.scale();
}

WlPixelRect WlWindowSurfaces::snap_drawable(const WlPixelRect& r) const {
    std::lock_guard<std::mutex> g(p_->mutex);
    return p_->scales.scale().snap_out(r, p_->scales.scale().physical(p_->width), p_->scales.scale().physical(p_->height));
}

void WlWindowSurfaces::place_drawable(const WlPixelRect& r) {
    Impl& p = *p_;
    {
        std::lock_guard<std::mutex> g(p.mutex);
        const WlScale s = p.scales.scale();
        const int x = s.logical(r.x), y = s.logical(r.y);
        // A side at the window's edge ends where the window does.
        const int w = r.x + r.width >= s.physical(p.width) ? p.width - x : s.logical(r.width);
        const int h = r.y + r.height >= s.physical(p.height) ? p.height - y : s.logical(r.height);
        wl_subsurface_set_position(p.gl_sub, x, y);
        // The buffer's size in logical pixels, with the drawable's next
        // frame: the viewport where there is one, else the integer scale.
        if (p.gl_viewport)
            wp_viewport_set_destination(p.gl_viewport, std::max(w, 1), std::max(h, 1));
        else
            wl_surface_set_buffer_scale(p.gl, s.integer_factor());
        // A subsurface's position changes with its parent's commit.
        if (p.configured) wl_surface_commit(p.base);
    }
    p.c.flush();
}

void WlWindowSurfaces::present() {
    Impl& p = *p_;
    {
        std::lock_guard<std::mutex> g(p.mutex);
        // A desynchronised frame has shown with its own commit.
        if (!p.configured || !p.layer) return;
        wl_surface_commit(p.base);
    }
    p.c.flush();
}

void WlWindowSurfaces::set_overlay(const TextPicture& picture, int x, int y) {
    Impl& p = *p_;
    {
        std::lock_guard<std::mutex> g(p.mutex);
        if (picture.width <= 0 || picture.height <= 0) {
            if (p.ov) {
                wl_surface_attach(p.ov, nullptr, 0, 0);
                wl_surface_commit(p.ov);
            }
            p.overlay.reset();
        } else {
            if (!p.ov) {
                p.ov = p.input_free_surface();
                p.ov_sub = wl_subcompositor_get_subsurface(p.c.subcompositor(), p.ov, p.base);
                if (p.c.viewporter()) p.ov_viewport = wp_viewporter_get_viewport(p.c.viewporter(), p.ov);
            }
            // On the scale's grid: the place moved up and left onto it, the
            // picture padded (transparent) to whole steps of it.
            const WlScale s = p.scales.scale();
            const int grid = s.grid_physical();
            const int bw = (picture.width + grid - 1) / grid * grid, bh = (picture.height + grid - 1) / grid * grid;
            std::unique_ptr<WlShmBuffer> b = WlShmBuffer::create(p.c.shm(), bw, bh, 0);
            if (!b) return;
            for (int row = 0; row < picture.height; ++row)
                std::copy_n(picture.pixels.begin() + size_t(row) * size_t(picture.width), size_t(picture.width),
                            b->pixels() + size_t(row) * size_t(bw));
            p.overlay_x = s.logical(std::max(0, x) / grid * grid);
            p.overlay_y = s.logical(std::max(0, y) / grid * grid);
            p.place_overlay();
            if (p.ov_viewport)
                wp_viewport_set_destination(p.ov_viewport, s.logical(bw), s.logical(bh));
            else
                wl_surface_set_buffer_scale(p.ov, s.integer_factor());
            wl_surface_attach(p.ov, b->buffer(), 0, 0);
            wl_surface_damage_buffer(p.ov, 0, 0, INT32_MAX, INT32_MAX);
            wl_surface_commit(p.ov);
            // The overlay's picture and place come with the window's commit.
            if (p.configured) wl_surface_commit(p.base);
            p.overlay = std::move(b);
        }
    }
    p.c.flush();
}
