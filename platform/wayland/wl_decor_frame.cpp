/*
 * Gives a Wayland surface a window frame through libdecor, which is loaded at run time so that the
 * program also starts where the library is absent. create() checks available(), then makes a
 * context and a frame whose events come back through the static on_ functions, with the object
 * itself as their data pointer. The caller then calls map(), receives sizes through the configure
 * handler and answers each with commit(). Built without QUINDLE_HAVE_LIBDECOR, available() is
 * false and create() returns null, so callers need no conditional code of their own.
 */
#include "platform/wayland/wl_decor_frame.h"

#if QUINDLE_HAVE_LIBDECOR
#include <libdecor.h>

#include <dirent.h>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#endif

#if QUINDLE_HAVE_LIBDECOR
namespace {

// libdecor's functions, looked up once.  The library stays loaded for the
// rest of the process: its plug-ins pull in GObject-based libraries, which
// cannot be unloaded safely.
struct Libdecor {
    // True only once every pointer below is set. Check it before calling through any of them,
    // since a failed lookup leaves the later ones null.
    bool loaded = false;
    std::string folder;  // where the library was found
    // decltype takes each signature from libdecor's header without linking to the library.
    decltype(&libdecor_new) new_context = nullptr;
    decltype(&libdecor_unref) unref = nullptr;
    decltype(&libdecor_decorate) decorate = nullptr;
    decltype(&libdecor_frame_unref) frame_unref = nullptr;
    decltype(&libdecor_frame_set_title) set_title = nullptr;
    decltype(&libdecor_frame_set_app_id) set_app_id = nullptr;
    decltype(&libdecor_frame_commit) frame_commit = nullptr;
    decltype(&libdecor_frame_map) map = nullptr;
    decltype(&libdecor_state_new) state_new = nullptr;
    decltype(&libdecor_state_free) state_free = nullptr;
    decltype(&libdecor_configuration_get_content_size) content_size = nullptr;
};

// Looks `name` up in `lib` into *fn; false when it is missing.
template <typename F>
bool look_up(void* lib, const char* name, F* fn) {
    *fn = reinterpret_cast<F>(dlsym(lib, name));
    return *fn != nullptr;
}

// The library, loaded on the first call; loaded is false when it or one
// of its functions is missing.
const Libdecor& library() {
    static Libdecor lib;
    static std::once_flag once;
    // A failed load counts as done too: later calls get the same unloaded result and do not try
    // again.
    std::call_once(once, [] {
        void* h = dlopen("libdecor-0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h) return;
        // The && chain stops at the first missing function, so one missing name leaves the whole
        // library unused.
        lib.loaded = look_up(h, "libdecor_new", &lib.new_context) && look_up(h, "libdecor_unref", &lib.unref) &&
                     look_up(h, "libdecor_decorate", &lib.decorate) &&
                     look_up(h, "libdecor_frame_unref", &lib.frame_unref) &&
                     look_up(h, "libdecor_frame_set_title", &lib.set_title) &&
                     look_up(h, "libdecor_frame_set_app_id", &lib.set_app_id) &&
                     look_up(h, "libdecor_frame_commit", &lib.frame_commit) &&
                     look_up(h, "libdecor_frame_map", &lib.map) && look_up(h, "libdecor_state_new", &lib.state_new) &&
                     look_up(h, "libdecor_state_free", &lib.state_free) &&
                     look_up(h, "libdecor_configuration_get_content_size", &lib.content_size);
        Dl_info info;
        if (lib.loaded && dladdr(reinterpret_cast<void*>(lib.new_context), &info) && info.dli_fname) {
            // Cuts the file name off: "/usr/lib/libdecor-0.so.0" gives "/usr/lib".
            const char* slash = std::strrchr(info.dli_fname, '/');
            if (slash) lib.folder.assign(info.dli_fname, size_t(slash - info.dli_fname));
        }
    });
    return lib;
}

// True when `dir` holds a libdecor plug-in (libdecor-<name>.so).
bool has_plugin(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        const size_t n = std::strlen(e->d_name);
        // The prefix takes 9 characters and ".so" 3, so n > 12 demands at least one character of
        // name between them: "libdecor-x.so" (13) passes, "libdecor-.so" (12) does not.
        if (n > 12 && std::strncmp(e->d_name, "libdecor-", 9) == 0 && std::strcmp(e->d_name + n - 3, ".so") == 0)
            found = true;
    }
    closedir(d);
    return found;
}

// libdecor's errors (a compositor without what it needs) leave the window
// undecorated; a user has nothing to do about them.
void on_error(libdecor*, libdecor_error, const char*) {}

// libdecor keeps a pointer to this table, so it must outlive every context. The empty entries are
// its reserved slots.
libdecor_interface kInterface = {on_error, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

}  // namespace
#endif

bool WlDecorFrame::available() {
#if QUINDLE_HAVE_LIBDECOR
    const Libdecor& lib = library();
    if (!lib.loaded) return false;
    // libdecor complains on standard error when it finds no plug-in: look
    // first where it will (its own folder's libdecor/plugins-1 unless
    // $LIBDECOR_PLUGIN_DIR says otherwise).
    const char* env = std::getenv("LIBDECOR_PLUGIN_DIR");
    // An empty variable counts as unset here. The folder is read again on each call, unlike the
    // library, which is looked up once.
    return has_plugin(env && *env ? std::string(env) : lib.folder + "/libdecor/plugins-1");
#else
    return false;
#endif
}

std::unique_ptr<WlDecorFrame> WlDecorFrame::create(wl_display* display, wl_surface* surface,
                                                   const std::string& title, const std::string& app_id,
                                                   Handlers handlers) {
#if QUINDLE_HAVE_LIBDECOR
    if (!available()) return nullptr;
    const Libdecor& lib = library();
    std::unique_ptr<WlDecorFrame> f(new WlDecorFrame);
    // Stored before libdecor_decorate gets the object's address, so that a callback finds its
    // handlers in place.
    f->handlers_ = std::move(handlers);
    f->context_ = lib.new_context(display, &kInterface);
    // Returning early here or below is clean: the destructor releases whichever of the two objects
    // exists.
    if (!f->context_) return nullptr;
    static libdecor_frame_interface frame_interface = {
        on_configure, on_close, on_commit, on_dismiss_popup, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    // libdecor holds on to both pointers. The table is static and shared by all frames; f.get()
    // tells them apart and stays valid because the unique_ptr moves without moving the object.
    f->frame_ = lib.decorate(f->context_, surface, &frame_interface, f.get());
    if (!f->frame_) return nullptr;
    lib.set_title(f->frame_, title.c_str());
    lib.set_app_id(f->frame_, app_id.c_str());
    return f;
#else
    (void)display;
    (void)surface;
    (void)title;
    (void)app_id;
    (void)handlers;
    return nullptr;
#endif
}

WlDecorFrame::~WlDecorFrame() {
#if QUINDLE_HAVE_LIBDECOR
    const Libdecor& lib = library();
    // The frame goes before the context it was made from. Either is null when create() gave up
    // midway.
    if (frame_) lib.frame_unref(frame_);
    if (context_) lib.unref(context_);
#endif
}

void WlDecorFrame::commit(libdecor_configuration* configuration, int width, int height) {
#if QUINDLE_HAVE_LIBDECOR
    const Libdecor& lib = library();
    // The state only carries the content size into the commit, so it is freed right after. Passing
    // the configuration along is what acknowledges it to the compositor.
    libdecor_state* state = lib.state_new(width, height);
    lib.frame_commit(frame_, state, configuration);
    lib.state_free(state);
#else
    (void)configuration;
    (void)width;
    (void)height;
#endif
}

void WlDecorFrame::map() {
#if QUINDLE_HAVE_LIBDECOR
    // Starts the exchange that leads to the first configure event; content is to be attached only
    // after that one has been answered with commit().
    library().map(frame_);
#endif
}

void WlDecorFrame::on_configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
#if QUINDLE_HAVE_LIBDECOR
    WlDecorFrame* f = static_cast<WlDecorFrame*>(data);
    int width = 0, height = 0;
    // A configuration may leave the size to the client. The handler then gets 0 x 0 and has to
    // choose one itself before it calls commit().
    if (!library().content_size(configuration, frame, &width, &height)) width = height = 0;
    if (f->handlers_.configure) f->handlers_.configure(configuration, width, height);
#else
    (void)frame;
    (void)configuration;
    (void)data;
#endif
}

void WlDecorFrame::on_close(libdecor_frame*, void* data) {
    WlDecorFrame* f = static_cast<WlDecorFrame*>(data);
    if (f->handlers_.close) f->handlers_.close();
}

void WlDecorFrame::on_commit(libdecor_frame*, void* data) {
    WlDecorFrame* f = static_cast<WlDecorFrame*>(data);
    // libdecor asks for this when its decorations changed: their new state shows only once the
    // window's own surface is committed.
    if (f->handlers_.commit) f->handlers_.commit();
}

// Nothing to dismiss, but the slot must hold a function because libdecor may call it.
void WlDecorFrame::on_dismiss_popup(libdecor_frame*, const char*, void*) {}
