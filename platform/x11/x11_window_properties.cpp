/*
 * Builds the properties a top-level window shows the desktop and sends them to the X server. One
 * entry point writes them all, taking the size and position hints from a pure conversion of the
 * placement and the icon from a widening copy. No state is kept between calls, and a repeated call
 * overwrites what it sets again.
 */
#include "platform/x11/x11_window_properties.h"

#include <X11/Xatom.h>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

// Replaces a property of 32-bit values (Xlib passes them as longs).
void set_cardinals(Display* d, Window w, const char* name, const std::vector<long>& values) {
    // The length counts elements, not bytes: a single pid goes out as 1.
    XChangeProperty(d, w, XInternAtom(d, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
}

// This machine's name as WM_CLIENT_MACHINE wants it.
std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is withheld from gethostname and stays zero, so the name is terminated even if
    // the call fills the rest.
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

}  // namespace

XSizeHints normal_hints(const WindowPlacement& place) {
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    // A size flag is set whatever the source: User size with Program position gives USSize |
    // PPosition, while Nobody as size still gives PSize.
    hints.flags = place.size == HintSource::User ? USSize : PSize;
    if (place.position == HintSource::User) hints.flags |= USPosition;
    if (place.position == HintSource::Program) hints.flags |= PPosition;
    // Filled in even when no position flag is set; the flags tell the reader which fields count.
    hints.x = place.x;
    hints.y = place.y;
    hints.width = place.width;
    hints.height = place.height;
    if (place.gravity != NorthWestGravity) {
        hints.flags |= PWinGravity;
        hints.win_gravity = place.gravity;
    }
    return hints;
}

std::vector<long> window_icon_values(const WindowIcon& icon) {
    if (icon.empty()) return {};
    return std::vector<long>(icon.values, icon.values + icon.count);
}

void set_top_level_properties(Display* d, Window w, const std::string& title, const WindowPlacement& place,
                              const WindowIcon& icon) {
    XStoreName(d, w, title.c_str());
    // The title's bytes go out unconverted and without a terminating zero, so the caller must pass
    // UTF-8.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    std::string machine = host_name();
    if (!machine.empty()) {
        char* names[] = {&machine[0]};
        XTextProperty text;
        if (XStringListToTextProperty(names, 1, &text)) {
            XSetWMClientMachine(d, w, &text);
            // Xlib allocated the value, and the server has its own copy by now.
            XFree(text.value);
        }
        // The pid names a process only together with its machine.
        set_cardinals(d, w, "_NET_WM_PID", {long(getpid())});
    }
    if (!icon.empty()) set_cardinals(d, w, "_NET_WM_ICON", window_icon_values(icon));
    // The casts only satisfy XClassHint's non-const fields; XSetClassHint just reads the strings.
    XClassHint class_hint{const_cast<char*>(kWindowInstanceName), const_cast<char*>(kWindowClassName)};
    XSetClassHint(d, w, &class_hint);
    XSizeHints hints = normal_hints(place);
    XSetWMNormalHints(d, w, &hints);
}
