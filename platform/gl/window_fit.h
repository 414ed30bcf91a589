// The size of a top-level window that nobody gave one (--window without
// --geometry): 1024 x 768 where that fits the room the window has, else
// the largest 4:3 size that does, so that the window and its frame are
// on screen whatever the output's size and scale.
#ifndef QUINDLE_PLATFORM_GL_WINDOW_FIT_H
#define QUINDLE_PLATFORM_GL_WINDOW_FIT_H

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize& o) const { return width == o.width && height == o.height; }
};

// The window's usual size.
constexpr WindowSize kUsualWindowSize{1024, 768};
// The share of the room a window may take, in percent: the rest is left
// for its frame (a title bar, borders) and the desktop's panels.
constexpr int kWindowRoomPercent = 90;

// The size (the same units as the room's: logical pixels) for a window
// with room_width x room_height to open in: kUsualWindowSize when it fits
// in kWindowRoomPercent of the room, else the largest 4:3 size (whole
// multiples of 4 x 3) that does, at least 4 x 3.  A room of 0 or less on
// either side is not known: the usual size.
WindowSize fitting_window_size(int room_width, int room_height);

#endif
