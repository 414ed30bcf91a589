// The screen-saver module: `Quindle` keeps its own copy of the stored
// settings (the rotation speed "Rots"), opens the display window at the
// first frame of a start and closes it when the saver stops.
#ifndef QUINDLE_MODULE_QUINDLE_H
#define QUINDLE_MODULE_QUINDLE_H

#include "settings/rots_setting.h"
#include "platform/kits/defs.h"
#include "platform/kits/screensaver.h"
#include "quindle_version.h"
#include "window/glcubewindow.h"

#include <cstdint>

class BMessage;
class BView;

// The "Rots" used when the stored settings hold it with another type than
// int32: by Draw and by SaveState.
constexpr int32 kRotsDrawFallback = 5;
constexpr int32 kRotsSaveFallback = 9;
constexpr const char* kWindowTitle = "Quindle " QUINDLE_VERSION;
// The module's tick size: only frame 0 does anything, so no later Draw
// call is needed.
constexpr bigtime_t kNoFurtherTicks = INT64_MAX;

// The display window's speed factor for a "Rots" value: Rots / 10 + 0.5,
// with Rots clamped into its range first (a host that does not check, or a
// hand-made message, may give any int32), so the speed is always between
// 0.6 and 1.5.
inline float rots_to_speed(int32 rots) { return float(rots_setting::clamp(rots) / 10.0 + 0.5); }

class Quindle : public BScreenSaver {
public:
    // Keeps a copy of `message` (none: empty), adding "Rots" = 6 when it
    // has no int32 "Rots" and clamping one outside 1..10.  The show starts
    // at `start` in its cycle (by default the scramble); `seams` go to every
    // display window it opens (tests).
    Quindle(BMessage* message, image_id image, ShowState start = ShowState(), ShowSeams seams = ShowSeams());
    // Deletes the settings copy; the window was closed by StopSaver.
    ~Quindle() override;
    // B_OK, always.
    status_t InitCheck() override;
    // Refuses the preview (B_ERROR); otherwise B_OK, opening nothing yet.
    status_t StartSaver(BView* view, bool preview) override;
    // Quits the display window, if one is open.
    void StopSaver() override;
    // Frame 0 hides the host's window and opens the display window over the
    // view's bounds, with the host window's GL options, at the speed of
    // "Rots" (5 when it is not an int32); other frames do nothing.
    void Draw(BView* view, int32 frame) override;
    // Attaches the settings panel's view to `view`.
    void StartConfig(BView* view) override;
    // Writes the int32 "Rots" of the settings (9 when it is not an int32).
    status_t SaveState(BMessage* into) const override;

    // For the host and the tests: the module's settings and the window of
    // the running saver (null when none is open).
    BMessage* Settings() const { return settings; }
    GLCubeWindow* Window() const { return window; }
    bool IsPreview() const { return preview; }

private:
    BMessage* settings;
    GLCubeWindow* window;
    bool preview;
    // The show's place in its cycle, kept from one start to the next.
    ShowState show_state;
    ShowSeams seams;
};

extern "C" {
// The factory the host looks up by name.
__attribute__((visibility("default"))) BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image);
// The module's version word; zero, never read or written by the module.
__attribute__((visibility("default"))) extern int32 saverVersionID;
}

#endif
