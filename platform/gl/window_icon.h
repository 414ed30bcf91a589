// A window's icon as the program hands it to the platform: for each size
// its width, its height and then width x height pixels, row by row from
// the top left, each 0xAARRGGBB with the alpha not premultiplied (the
// layout of X11's _NET_WM_ICON).  The platform keeps no icon of its own.
#ifndef QUINDLE_PLATFORM_GL_WINDOW_ICON_H
#define QUINDLE_PLATFORM_GL_WINDOW_ICON_H

#include <cstddef>
#include <cstdint>

struct WindowIcon {
    const std::uint32_t* values = nullptr;  // null: no icon
    std::size_t count = 0;
    bool empty() const { return !values || count == 0; }
};

#endif
