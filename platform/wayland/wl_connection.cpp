/*
 * Holds one connection to a Wayland compositor and keeps track of what it offers. open connects
 * and makes two bounded round trips, during which the registry callback binds the globals, and the
 * outputs and the seat begin to report. After that dispatch, dispatch_with and roundtrip run the
 * same static listeners, which receive an Impl or an Output as their data, update it and call the
 * handlers. sync uses a queue of its own and so stays out of that flow. Errors are sticky: once
 * failed() is true it stays so, and failure() puts the reason into words.
 */
#include "platform/wayland/wl_connection.h"

#include "platform/kits/kernel.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "platform/wayland/wl_events.h"
#include "platform/wayland/wl_scale.h"
#include "platform/wayland/wl_socket_problem.h"

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The highest version of each global that we speak.
constexpr uint32 kCompositorVersion = 4;
// Version 4 adds the output's name and description events. Raising a version here lets the
// compositor send newer events, so the matching listener table must have an entry for each of them
// first.
constexpr uint32 kOutputVersion = 4;
constexpr uint32 kSeatVersion = 5;
constexpr uint32 kXdgWmBaseVersion = 2;
constexpr uint32 kLayerShellVersion = 4;
constexpr uint32 kXdgOutputManagerVersion = 3;

// How long the compositor may take to answer the first round trips, from
// the connection on: one that accepts and then says nothing (or too
// little, or only what we cannot use) is given up on after this.
constexpr bigtime_t kFirstAnswerBudget = 5000000;
// 5000000 microseconds make 5 seconds, for the message in open().
constexpr int kFirstAnswerSeconds = int(kFirstAnswerBudget / 1000000);

// wl_display.sync's answer: sets the flag it was given and destroys the
// callback, which the compositor has ended.
void on_sync_done(void* data, wl_callback* callback, uint32) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}
constexpr wl_callback_listener kSyncListener = {on_sync_done};

// Binds `global` at the lower of the offered version and ours.
template <typename T>
T* bind(wl_registry* registry, uint32 global, const wl_interface* interface, uint32 offered, uint32 ours) {
    // Asking for more than is offered is a protocol error, and taking more than ours would bring
    // events the listeners do not know. Ours 4 against an offered 6 binds 4; against an offered 3
    // it binds 3, so later code may have to ask the proxy for its version.
    return static_cast<T*>(wl_registry_bind(registry, global, interface, std::min(offered, ours)));
}

}  // namespace

// The connection's state and its listeners. libwayland calls plain functions with a data pointer,
// so the callbacks are static and cast that pointer back; an Impl or Output must therefore stay at
// its address while its proxies live.
struct WlConnection::Impl {
    struct Output {
        WlConnection::Impl* owner = nullptr;
        WlOutputInfo info;
        wl_output* output = nullptr;
        zxdg_output_v1* xdg = nullptr;
        bool done = false;              // wl_output.done seen
        bool has_xdg_place = false;     // xdg-output's position and size seen
        // The current mode in physical pixels and the integer scale, from which the layout size is
        // worked out when xdg-output gives none.
        int mode_width = 0, mode_height = 0, scale = 1;
        int reported_scale = 1;         // the scale the watchers last saw
        std::string wl_name;            // wl_output's own name (version 4)
        std::string xdg_name;
        bool reported = false;          // outputs() lists it
    };

    Handlers handlers;
    std::string name;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    zwlr_layer_shell_v1* layer_shell = nullptr;
    wp_viewporter* viewporter = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    wp_fractional_scale_manager_v1* fractional = nullptr;
    zxdg_output_manager_v1* output_manager = nullptr;
    // Held by pointer because each Output's address is its listeners' data: growing or erasing the
    // vector must not move the others.
    std::vector<std::unique_ptr<Output>> outputs;

    // --- input ---
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    wl_surface* keyboard_focus = nullptr;  // the surface the keyboard entered last, until it leaves
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* key_state = nullptr;
    // True while pointer_x and pointer_y hold a place on the surface the pointer is on.
    bool pointer_known = false;
    wl_fixed_t pointer_x = 0, pointer_y = 0;

    // The protocol error's own words, from libwayland's log (see
    // capture_wayland_log).
    std::string protocol_message;
    // The scale watchers, by key (scale_mutex: they may come and go on
    // other threads than the dispatching one).
    std::mutex scale_mutex;
    std::vector<std::pair<int, std::function<void()>>> scale_watchers;
    int next_watch = 1;
    // sync()'s queue, made on its first use.
    std::mutex sync_mutex;
    wl_event_queue* sync_queue = nullptr;

    // Passes one input event on.
    void report(const WlInput& input) {
        if (handlers.input) handlers.input(input);
    }

    // An output's description is complete: its place known (from
    // xdg-output when the compositor offers it) and its first done seen.
    bool complete(const Output& o) const {
        // A size of 0 means that no current mode or xdg-output size has arrived yet. Without
        // xdg-output the first wl_output.done and a usable mode are enough.
        return o.done && (o.xdg == nullptr || o.has_xdg_place) && o.info.width > 0 && o.info.height > 0;
    }

    // Recomputes an output's name and place from what it said so far and
    // tells the handler when a complete output changed.
    void output_updated(Output& o) {
        WlOutputInfo before = o.info;
        // Without xdg-output the layout size is the mode divided by the scale: 3840 x 2160 at
        // scale 2 becomes 1920 x 1080.
        if (!o.has_xdg_place) {
            o.info.width = o.mode_width / o.scale;
            o.info.height = o.mode_height / o.scale;
        }
        // xdg-output's name wins over wl_output's; with neither, an output whose global is 12 is
        // called "output-12".
        o.info.name = !o.xdg_name.empty() ? o.xdg_name
                      : !o.wl_name.empty() ? o.wl_name
                                           : "output-" + std::to_string(o.info.global);
        // Nobody is told of a half-described output; the next done event tries again.
        if (!complete(o)) return;
        const bool changed = !o.reported || before.name != o.info.name || before.x != o.info.x ||
                             before.y != o.info.y || before.width != o.info.width ||
                             before.height != o.info.height;
        o.reported = true;
        if (changed && handlers.outputs_changed) handlers.outputs_changed();
        // Starts from a reported scale of 1, so an output that has scale 1 from the beginning
        // wakes no watcher.
        if (o.scale != o.reported_scale) {
            o.reported_scale = o.scale;
            scales_changed();
        }
    }

    // Tells every scale watcher.
    void scales_changed() {
        // The watchers run with the lock held, so one that calls watch_scales or unwatch_scales
        // would deadlock. In return, no watcher is running any more once unwatch_scales has
        // returned on another thread.
        std::lock_guard<std::mutex> g(scale_mutex);
        for (auto& w : scale_watchers) w.second();
    }

    // Asks xdg-output for an output's layout place.
    void describe(Output& o) {
        // Called both when an output appears and when the manager does, as the registry may
        // announce them in either order. The second test keeps an output from getting two xdg
        // objects.
        if (!output_manager || o.xdg) return;
        o.xdg = zxdg_output_manager_v1_get_xdg_output(output_manager, o.output);
        zxdg_output_v1_add_listener(o.xdg, &kXdgOutputListener, &o);
    }

    // The xdg object goes first, as it describes the output. Release tells the compositor that the
    // client is done with the output, but exists just from version 3 on; below that destroying the
    // proxy drops the client's side alone.
    static void destroy_output(Output& o) {
        if (o.xdg) zxdg_output_v1_destroy(o.xdg);
        if (o.output) {
            if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(o.output)) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(o.output);
            else
                wl_output_destroy(o.output);
        }
        o.xdg = nullptr;
        o.output = nullptr;
    }

    // --- registry ---
    static void on_global(void* data, wl_registry* r, uint32 global, const char* interface, uint32 version) {
        Impl* p = static_cast<Impl*>(data);
        // Globals come one by one in the compositor's order, during the first round trip and later
        // when something is plugged in. An interface that matches no branch is ignored.
        if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
            p->compositor = bind<wl_compositor>(r, global, &wl_compositor_interface, version, kCompositorVersion);
        } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
            p->subcompositor = bind<wl_subcompositor>(r, global, &wl_subcompositor_interface, version, 1);
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            p->shm = bind<wl_shm>(r, global, &wl_shm_interface, version, 1);
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
            p->wm_base = bind<xdg_wm_base>(r, global, &xdg_wm_base_interface, version, kXdgWmBaseVersion);
            xdg_wm_base_add_listener(p->wm_base, &kWmBaseListener, p);
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
            p->layer_shell =
                bind<zwlr_layer_shell_v1>(r, global, &zwlr_layer_shell_v1_interface, version, kLayerShellVersion);
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
            p->viewporter = bind<wp_viewporter>(r, global, &wp_viewporter_interface, version, 1);
        } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
            p->decorations =
                bind<zxdg_decoration_manager_v1>(r, global, &zxdg_decoration_manager_v1_interface, version, 1);
        } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
            p->fractional = bind<wp_fractional_scale_manager_v1>(r, global, &wp_fractional_scale_manager_v1_interface,
                                                                 version, 1);
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            p->output_manager = bind<zxdg_output_manager_v1>(r, global, &zxdg_output_manager_v1_interface, version,
                                                              kXdgOutputManagerVersion);
            // Catches up on the outputs that were announced before the manager.
            for (auto& o : p->outputs) p->describe(*o);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
            // Outputs below version 2 are passed over: they send no done event, which complete()
            // waits for.
            auto o = std::make_unique<Output>();
            o->owner = p;
            o->info.global = global;
            o->output = bind<wl_output>(r, global, &wl_output_interface, version, kOutputVersion);
            wl_output_add_listener(o->output, &kOutputListener, o.get());
            p->describe(*o);
            p->outputs.push_back(std::move(o));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && p->handlers.input && !p->seat) {
            // Takes the first seat offered, and none at all unless the caller wants input.
            p->seat = bind<wl_seat>(r, global, &wl_seat_interface, version, kSeatVersion);
            wl_seat_add_listener(p->seat, &kSeatListener, p);
        }
    }
    static void on_global_remove(void* data, wl_registry*, uint32 global) {
        Impl* p = static_cast<Impl*>(data);
        // Just outputs are looked for here; the removal of another kind of global finds nothing
        // and changes nothing.
        auto it = std::find_if(p->outputs.begin(), p->outputs.end(),
                               [global](const std::unique_ptr<Output>& o) { return o->info.global == global; });
        if (it == p->outputs.end()) return;
        const bool reported = (*it)->reported;
        destroy_output(**it);
        p->outputs.erase(it);
        // Called after the erase, so a handler that asks outputs() no longer finds the output. One
        // that was never reported goes silently.
        if (reported && p->handlers.outputs_changed) p->handlers.outputs_changed();
    }
    static constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

    // The compositor takes a client that leaves a ping unanswered for hung, so this depends on the
    // connection being dispatched regularly.
    static void on_ping(void*, xdg_wm_base* base, uint32 serial) { xdg_wm_base_pong(base, serial); }
    static constexpr xdg_wm_base_listener kWmBaseListener = {on_ping};

    // --- outputs ---
    static void on_output_geometry(void* data, wl_output*, int32 x, int32 y, int32, int32, int32, const char*,
                                   const char*, int32) {
        Output* o = static_cast<Output*>(data);
        // Once xdg-output has given the place, wl_output's own geometry must not overwrite it.
        if (!o->has_xdg_place) {
            o->info.x = x;
            o->info.y = y;
        }
    }
    static void on_output_mode(void* data, wl_output*, uint32 flags, int32 width, int32 height, int32) {
        Output* o = static_cast<Output*>(data);
        // An output may list modes it merely supports; the current one alone gives its size.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        o->mode_width = width;
        o->mode_height = height;
    }
    static void on_output_done(void* data, wl_output*) {
        Output* o = static_cast<Output*>(data);
        // Ends a batch of changes, so the values are weighed together and not while half of them
        // are old.
        o->done = true;
        o->owner->output_updated(*o);
    }
    // A scale no real output has is taken as the nearest one that can be.
    static void on_output_scale(void* data, wl_output*, int32 factor) {
        static_cast<Output*>(data)->scale = WlScale::integer(factor).integer_factor();
    }
    static void on_output_name(void* data, wl_output*, const char* name) {
        static_cast<Output*>(data)->wl_name = name ? name : "";
    }
    // This and the other empty handlers fill their slots in the listener tables: libwayland aborts
    // the program when an event arrives whose entry is null.
    static void on_output_description(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutputListener = {on_output_geometry, on_output_mode, on_output_done,
                                                           on_output_scale,    on_output_name, on_output_description};

    static void on_xdg_position(void* data, zxdg_output_v1*, int32 x, int32 y) {
        Output* o = static_cast<Output*>(data);
        o->info.x = x;
        o->info.y = y;
    }
    static void on_xdg_size(void* data, zxdg_output_v1*, int32 width, int32 height) {
        Output* o = static_cast<Output*>(data);
        o->info.width = width;
        o->info.height = height;
        // From here on output_updated stops deriving the size from the mode, and
        // on_output_geometry leaves the position alone.
        o->has_xdg_place = true;
    }
    // Version 3 sends no done of its own: wl_output.done ends each batch.
    static void on_xdg_done(void* data, zxdg_output_v1*) {
        Output* o = static_cast<Output*>(data);
        o->owner->output_updated(*o);
    }
    static void on_xdg_name(void* data, zxdg_output_v1*, const char* name) {
        static_cast<Output*>(data)->xdg_name = name ? name : "";
    }
    static void on_xdg_description(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kXdgOutputListener = {on_xdg_position, on_xdg_size, on_xdg_done,
                                                                   on_xdg_name, on_xdg_description};

    // --- seat ---
    static void on_capabilities(void* data, wl_seat* seat, uint32 caps) {
        Impl* p = static_cast<Impl*>(data);
        // The event carries the complete set of devices each time, so it is compared with what is
        // held. Going from pointer and keyboard (1 + 2 = 3) to 1 releases the keyboard and keeps
        // the pointer; a repeated set changes nothing.
        if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !p->keyboard) {
            p->keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(p->keyboard, &kKeyboardListener, p);
        } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && p->keyboard) {
            p->release_keyboard();
        }
        if ((caps & WL_SEAT_CAPABILITY_POINTER) && !p->pointer) {
            p->pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(p->pointer, &kPointerListener, p);
        } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && p->pointer) {
            p->release_pointer();
        }
        if ((caps & WL_SEAT_CAPABILITY_TOUCH) && !p->touch) {
            p->touch = wl_seat_get_touch(seat);
            wl_touch_add_listener(p->touch, &kTouchListener, p);
        } else if (!(caps & WL_SEAT_CAPABILITY_TOUCH) && p->touch) {
            p->release_touch();
        }
    }
    static void on_seat_name(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeatListener = {on_capabilities, on_seat_name};

    // Serves both a keyboard taken away and the destructor, so it copes with one that was never
    // there. The focus is cleared as well, since no leave event can arrive on a released keyboard.
    void release_keyboard() {
        if (keyboard) wl_keyboard_release(keyboard);
        keyboard = nullptr;
        keyboard_focus = nullptr;
        if (key_state) xkb_state_unref(key_state);
        if (keymap) xkb_keymap_unref(keymap);
        key_state = nullptr;
        keymap = nullptr;
    }
    void release_pointer() {
        if (pointer) wl_pointer_release(pointer);
        pointer = nullptr;
        // The stored place means nothing for a pointer that comes later.
        pointer_known = false;
    }
    void release_touch() {
        if (touch) wl_touch_release(touch);
        touch = nullptr;
    }

    // The keymap the compositor sends (each keyboard device may have its
    // own: a virtual keyboard's arrives before its keys).
    static void on_keymap(void* data, wl_keyboard*, uint32 format, int32 fd, uint32 size) {
        Impl* p = static_cast<Impl*>(data);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            // The descriptor belongs to this handler from the moment the event arrives, so it is
            // closed on each path, or one would leak with every keymap sent.
            close(fd);
            return;
        }
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        // The mapping stays valid without the descriptor.
        close(fd);
        if (map == MAP_FAILED) return;
        if (!p->xkb) p->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap* km = p->xkb ? xkb_keymap_new_from_string(p->xkb, static_cast<const char*>(map),
                                                             XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                : nullptr;
        munmap(map, size);
        // A keymap that does not compile leaves the previous one in use.
        if (!km) return;
        if (p->key_state) xkb_state_unref(p->key_state);
        if (p->keymap) xkb_keymap_unref(p->keymap);
        p->keymap = km;
        // A fresh state has no modifiers down; the compositor's next modifiers event fills them
        // in.
        p->key_state = xkb_state_new(km);
    }
    // The array of keys already held down is passed over: they were pressed before this surface
    // had the focus and are no new input.
    static void on_key_enter(void* data, wl_keyboard*, uint32, wl_surface* surface, wl_array*) {
        static_cast<Impl*>(data)->keyboard_focus = surface;
    }
    static void on_key_leave(void* data, wl_keyboard*, uint32, wl_surface*) {
        Impl* p = static_cast<Impl*>(data);
        // Cleared before the report, so a handler that asks keyboard_on() already gets false.
        p->keyboard_focus = nullptr;
        p->report(WlInput{WlInputKind::KeyboardLeft});
    }
    static void on_key(void* data, wl_keyboard*, uint32, uint32, uint32 key, uint32 state) {
        Impl* p = static_cast<Impl*>(data);
        // A release is not input of interest here, so one keystroke makes one report.
        if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
        // XKB's keycodes are the kernel's plus 8.
        const uint32 sym = p->key_state ? xkb_state_key_get_one_sym(p->key_state, key + 8) : 0;
        // Without a keymap the press is still reported, with symbol 0, so a caller that just wants
        // to know of activity does not miss it. With one, the kernel's key 30 is looked up as 38,
        // which is "a" on a US layout.
        p->report(WlInput{WlInputKind::Key, sym});
    }
    static void on_modifiers(void* data, wl_keyboard*, uint32, uint32 depressed, uint32 latched, uint32 locked,
                             uint32 group) {
        Impl* p = static_cast<Impl*>(data);
        // The compositor does the modifier tracking and sends the result; copying it in is what
        // makes a key with Shift held give the shifted symbol. The layout group goes in as the
        // locked layout.
        if (p->key_state) xkb_state_update_mask(p->key_state, depressed, latched, locked, 0, 0, group);
    }
    static void on_repeat_info(void*, wl_keyboard*, int32, int32) {}
    static constexpr wl_keyboard_listener kKeyboardListener = {on_keymap, on_key_enter,  on_key_leave,
                                                               on_key,    on_modifiers, on_repeat_info};

    // The pointer's place on entering a surface is where it already was:
    // only a move from there is motion.
    static void on_pointer_enter(void* data, wl_pointer*, uint32, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        Impl* p = static_cast<Impl*>(data);
        p->pointer_known = true;
        p->pointer_x = x;
        p->pointer_y = y;
    }
    static void on_pointer_leave(void* data, wl_pointer*, uint32, wl_surface*) {
        // Coordinates are relative to a surface, so the old ones cannot be compared with those on
        // the next.
        static_cast<Impl*>(data)->pointer_known = false;
    }
    static void on_pointer_motion(void* data, wl_pointer*, uint32, wl_fixed_t x, wl_fixed_t y) {
        Impl* p = static_cast<Impl*>(data);
        // Compositors may send a motion event without any movement. After entering at (100, 50), a
        // motion to (100, 50) is not reported and one to (101, 50) is. With no known place, the
        // motion counts.
        const bool moved = !p->pointer_known || x != p->pointer_x || y != p->pointer_y;
        p->pointer_known = true;
        p->pointer_x = x;
        p->pointer_y = y;
        if (moved) p->report(WlInput{WlInputKind::Motion});
    }
    static void on_pointer_button(void* data, wl_pointer*, uint32, uint32, uint32, uint32 state) {
        if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<Impl*>(data)->report(WlInput{WlInputKind::Button});
    }
    static void on_pointer_axis(void* data, wl_pointer*, uint32, uint32, wl_fixed_t) {
        // Scrolling counts as a button press; a diagonal scroll sends one event per axis and so
        // can report twice.
        static_cast<Impl*>(data)->report(WlInput{WlInputKind::Button});
    }
    static void on_pointer_frame(void*, wl_pointer*) {}
    static void on_axis_source(void*, wl_pointer*, uint32) {}
    static void on_axis_stop(void*, wl_pointer*, uint32, uint32) {}
    static void on_axis_discrete(void*, wl_pointer*, uint32, int32) {}
    static void on_axis_value120(void*, wl_pointer*, uint32, int32) {}
    static constexpr wl_pointer_listener kPointerListener = {
        on_pointer_enter, on_pointer_leave, on_pointer_motion, on_pointer_button, on_pointer_axis,
        on_pointer_frame, on_axis_source,   on_axis_stop,      on_axis_discrete,  on_axis_value120};

    static void on_touch_down(void* data, wl_touch*, uint32, uint32, wl_surface*, int32, wl_fixed_t, wl_fixed_t) {
        // The first contact of each finger is reported; moving and lifting it are not.
        static_cast<Impl*>(data)->report(WlInput{WlInputKind::Touch});
    }
    static void on_touch_up(void*, wl_touch*, uint32, uint32, int32) {}
    static void on_touch_motion(void*, wl_touch*, uint32, int32, wl_fixed_t, wl_fixed_t) {}
    static void on_touch_frame(void*, wl_touch*) {}
    static void on_touch_cancel(void*, wl_touch*) {}
    static void on_touch_shape(void*, wl_touch*, int32, wl_fixed_t, wl_fixed_t) {}
    static void on_touch_orientation(void*, wl_touch*, int32, wl_fixed_t) {}
    static constexpr wl_touch_listener kTouchListener = {on_touch_down,  on_touch_up,    on_touch_motion,
                                                         on_touch_frame, on_touch_cancel, on_touch_shape,
                                                         on_touch_orientation};

    ~Impl() {
        // Works from the leaves to the root: devices before their seat, outputs before the
        // xdg-output manager, the registry after what was bound through it, the display last. It
        // also runs after an open() that failed half-way, hence the null tests.
        release_keyboard();
        release_pointer();
        release_touch();
        if (seat) wl_seat_release(seat);
        if (xkb) xkb_context_unref(xkb);
        for (auto& o : outputs) destroy_output(*o);
        outputs.clear();
        if (output_manager) zxdg_output_manager_v1_destroy(output_manager);
        if (decorations) zxdg_decoration_manager_v1_destroy(decorations);
        if (fractional) wp_fractional_scale_manager_v1_destroy(fractional);
        if (viewporter) wp_viewporter_destroy(viewporter);
        if (layer_shell) {
            // The layer shell has a destroy request from version 3 on. Sending it to an older one
            // would be a protocol error, so there the proxy alone is dropped.
            if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layer_shell)) >= 3)
                zwlr_layer_shell_v1_destroy(layer_shell);
            else
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layer_shell));
        }
        if (wm_base) xdg_wm_base_destroy(wm_base);
        if (shm) wl_shm_destroy(shm);
        if (subcompositor) wl_subcompositor_destroy(subcompositor);
        if (compositor) wl_compositor_destroy(compositor);
        if (registry) wl_registry_destroy(registry);
        if (sync_queue) wl_event_queue_destroy(sync_queue);
        if (display) {
            // The release and destroy requests above are merely buffered until this flush sends
            // them.
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }
};

// Before C++17 a static constexpr member whose address is taken needs a definition outside its
// class; later standards accept these as redundant.
constexpr wl_registry_listener WlConnection::Impl::kRegistryListener;
constexpr xdg_wm_base_listener WlConnection::Impl::kWmBaseListener;
constexpr wl_output_listener WlConnection::Impl::kOutputListener;
constexpr zxdg_output_v1_listener WlConnection::Impl::kXdgOutputListener;
constexpr wl_seat_listener WlConnection::Impl::kSeatListener;
constexpr wl_keyboard_listener WlConnection::Impl::kKeyboardListener;
constexpr wl_pointer_listener WlConnection::Impl::kPointerListener;
constexpr wl_touch_listener WlConnection::Impl::kTouchListener;

WlConnection::WlConnection(Handlers handlers) : p_(new Impl) { p_->handlers = std::move(handlers); }

// Defined here because deleting the Impl needs its full definition.
WlConnection::~WlConnection() = default;

bool WlConnection::open(std::string* error) {
    // Comes before the connection attempt, so that libwayland's complaint about a failed one is
    // caught too.
    capture_wayland_log();
    const char* env = std::getenv("WAYLAND_DISPLAY");
    // This name is for messages; wl_display_connect gets null below and reads the environment
    // itself, including an inherited socket in WAYLAND_SOCKET.
    p_->name = env && *env ? env : "wayland-0";
    // Cleared so that a 0 afterwards means the attempt left no reason, and saved right after the
    // call, before other calls can overwrite it.
    errno = 0;
    p_->display = wl_display_connect(nullptr);
    const int connect_error = errno;
    // libwayland's own words on a failed connection carry the socket's
    // path raw; the reason below says the same in a printable line.
    std::string library_line;
    take_library_message(&library_line);
    const std::string name = printable(p_->name);
    if (!p_->display) {
        std::string why;
        // The reasons are tried from the most to the least specific: the socket's own problem,
        // libwayland's line, the errno text, then a general hint. With WAYLAND_SOCKET set there is
        // no socket path to examine.
        if (!std::getenv("WAYLAND_SOCKET")) why = wayland_socket_problem(p_->name, std::getenv("XDG_RUNTIME_DIR"));
        if (why.empty() && !library_line.empty()) why = printable(library_line);
        if (why.empty() && connect_error != 0) why = std::strerror(connect_error);
        if (why.empty()) why = _("is $WAYLAND_DISPLAY set to a running compositor?");
        *error = with_values(_("cannot connect to the Wayland compositor \"{1}\": {2}"), {name, why});
        return false;
    }
    p_->registry = wl_display_get_registry(p_->display);
    // Added before the first round trip, as the globals announced there would otherwise be
    // dispatched to nobody.
    wl_registry_add_listener(p_->registry, &Impl::kRegistryListener, p_.get());
    // The first round trip lists the globals, the second brings the
    // outputs' (and the seat's) first events; both within one budget.
    const bigtime_t deadline = system_time() + kFirstAnswerBudget;
    // Both trips share the deadline: if the first takes 4 seconds, the second has 1 left. failed()
    // then tells a broken connection from a silent compositor.
    if (!roundtrip_by(deadline) || !roundtrip_by(deadline)) {
        *error = failed() ? failure()
                          : with_values(_("the Wayland compositor \"{1}\" did not answer within {2} seconds "
                                          "(expected a compositor that answers at once)"),
                                        {name, std::to_string(kFirstAnswerSeconds)});
        return false;
    }
    // Names the first of the four required globals that is absent. The others are optional, and
    // their getters return null where the compositor lacks them.
    const char* missing = !p_->compositor      ? "wl_compositor"
                          : !p_->subcompositor ? "wl_subcompositor"
                          : !p_->shm           ? "wl_shm"
                          : !p_->wm_base       ? "xdg_wm_base"
                                               : nullptr;
    if (missing) {
        *error = with_values(_("the Wayland compositor \"{1}\" offers no {2}; it is needed to show a window"),
                             {name, missing});
        return false;
    }
    return true;
}

// The getters lend what this connection owns: the pointers end with it, and callers must not
// destroy them. The compositor, subcompositor, shm and wm_base are set once open() has returned
// true.
wl_display* WlConnection::display() const { return p_->display; }
const std::string& WlConnection::name() const { return p_->name; }
wl_compositor* WlConnection::compositor() const { return p_->compositor; }
wl_subcompositor* WlConnection::subcompositor() const { return p_->subcompositor; }
wl_shm* WlConnection::shm() const { return p_->shm; }
xdg_wm_base* WlConnection::wm_base() const { return p_->wm_base; }
zwlr_layer_shell_v1* WlConnection::layer_shell() const { return p_->layer_shell; }
wp_viewporter* WlConnection::viewporter() const { return p_->viewporter; }
zxdg_decoration_manager_v1* WlConnection::decoration_manager() const { return p_->decorations; }
wp_fractional_scale_manager_v1* WlConnection::fractional_scale_manager() const { return p_->fractional; }

std::vector<WlOutputInfo> WlConnection::outputs() const {
    std::vector<WlOutputInfo> out;
    // An output still waiting for its first complete description is left out, so callers never see
    // one without a size.
    for (const auto& o : p_->outputs)
        if (o->reported) out.push_back(o->info);
    return out;
}

wl_output* WlConnection::output(uint32 global) const {
    // Unlike outputs(), this also finds an output that is not fully described yet. The pointer is
    // valid until the compositor withdraws that output.
    for (const auto& o : p_->outputs)
        if (o->info.global == global) return o->output;
    return nullptr;
}

int WlConnection::output_scale(wl_output* output) const {
    // An unknown or null output counts as scale 1, which lets a caller pass an output that has
    // just been removed.
    for (const auto& o : p_->outputs)
        if (o->output == output) return o->scale > 0 ? o->scale : 1;
    return 1;
}

int WlConnection::watch_scales(std::function<void()> changed) {
    std::lock_guard<std::mutex> g(p_->scale_mutex);
    // Keys count up from 1 and are not reused, so a late unwatch_scales with an old key cannot
    // remove somebody else's watcher.
    const int key = p_->next_watch++;
    p_->scale_watchers.emplace_back(key, std::move(changed));
    return key;
}

void WlConnection::unwatch_scales(int key) {
    // Waits for a scales_changed in progress; afterwards the watcher's captured data may be
    // destroyed. An unknown key removes nothing.
    std::lock_guard<std::mutex> g(p_->scale_mutex);
    auto& w = p_->scale_watchers;
    w.erase(std::remove_if(w.begin(), w.end(), [key](const auto& e) { return e.first == key; }), w.end());
}

bool WlConnection::dispatch(bigtime_t timeout_us, int wake_fd) {
    if (!p_->display) return false;
    if (!wl_read_queue(p_->display, nullptr, timeout_us, wake_fd)) return false;
    // Collected after each read, so that failure() can quote the compositor's own words when the
    // read brought a protocol error.
    take_protocol_message(&p_->protocol_message);
    // The read may succeed and still deliver a fatal error, hence the second test.
    return !failed();
}

bool WlConnection::dispatch_with(const std::function<bool(int fd)>& wait) {
    if (!p_->display) return false;
    if (!wl_read_queue_with(p_->display, nullptr, wait)) return false;
    take_protocol_message(&p_->protocol_message);
    return !failed();
}

bool WlConnection::flush() {
    if (!p_->display) return false;
    // A full socket (EAGAIN) is not a failure: the rest goes later.
    if (wl_display_flush(p_->display) < 0 && errno != EAGAIN) return false;
    return !failed();
}

bool WlConnection::roundtrip() {
    if (!p_->display) return false;
    // Waits without a time limit and runs the listeners of the default queue while it does, so
    // handlers may be called before it returns. roundtrip_by is the variant that gives up.
    const bool ok = wl_display_roundtrip(p_->display) >= 0;
    take_protocol_message(&p_->protocol_message);
    return ok && !failed();
}

bool WlConnection::roundtrip_by(bigtime_t deadline) {
    if (!p_->display) return false;
    bool done = false;
    // The compositor answers requests in order, so this callback's done event proves that
    // everything asked before it has been dealt with.
    wl_callback* callback = wl_display_sync(p_->display);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    while (!done && !failed()) {
        // Worked out afresh on each pass: a read may bring other events first, and a talkative
        // compositor must not stretch the limit.
        const bigtime_t left = deadline - system_time();
        if (left <= 0) break;
        const bool read = wl_read_queue(p_->display, nullptr, left, -1);
        take_protocol_message(&p_->protocol_message);
        if (!read) break;
    }
    // The callback's data points at `done` in this stack frame, so an unanswered one must go
    // before the function returns, or a late answer would write there. An answered one was already
    // destroyed by on_sync_done.
    if (!done) wl_callback_destroy(callback);
    return done && !failed();
}

bool WlConnection::sync() {
    if (!p_->display) return false;
    // One round trip at a time uses the shared queue, and the lock also covers creating it.
    std::lock_guard<std::mutex> g(p_->sync_mutex);
    if (!p_->sync_queue) p_->sync_queue = wl_display_create_queue(p_->display);
    // Waiting on a separate queue leaves the default queue's events undispatched, so the input and
    // output handlers do not run on the calling thread.
    return wl_display_roundtrip_queue(p_->display, p_->sync_queue) >= 0 && !failed();
}

bool WlConnection::has_keyboard() const { return p_->keyboard != nullptr; }

bool WlConnection::keyboard_on(const wl_surface* surface) const {
    // A null surface gives false even when nothing has the focus, where a bare comparison of two
    // nulls would give true.
    return surface && p_->keyboard_focus == surface;
}

// libwayland keeps the first fatal error for the life of the display, so recovery takes a new
// connection. One never opened counts as failed too.
bool WlConnection::failed() const { return !p_->display || wl_display_get_error(p_->display) != 0; }

std::string WlConnection::failure() const {
    return describe_wayland_failure(p_->display, p_->name, p_->protocol_message);
}
