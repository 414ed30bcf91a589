// The settings panel's preview: the show itself (GLCubeWindow, drawn off
// the screen) turning inside the panel's window, on the right of the
// module's view (below it the panel would be too tall for a 1080-line
// screen at a scale of 2), at the panel's speed.  It draws only while the panel can be seen, and
// ends with the panel.
#ifndef QUINDLE_PANEL_PANEL_PREVIEW_H
#define QUINDLE_PANEL_PANEL_PREVIEW_H

#include "platform/kits/defs.h"

#include <memory>

class GLCubeWindow;
class GtkPanelWindow;
class GtkPreviewArea;
class OffscreenFrames;

class PanelPreview {
public:
    // The area's size in GTK's units: 4:3, as wide as the module's slider
    // (its panel view less 10 at each side).
    static constexpr int kWidth = 300, kHeight = 225;

    // Puts the preview beside the views of `window` and starts the show in
    // it at speed `rots` (1..10).
    PanelPreview(GtkPanelWindow& window, int32 rots);
    // Ends the show (its render thread joined), then the area.
    ~PanelPreview();
    PanelPreview(const PanelPreview&) = delete;
    PanelPreview& operator=(const PanelPreview&) = delete;

    // The show turns at `rots` from its next frame on.
    void SetRots(int32 rots);

    // For tests: the show's window (null once it failed) and the area.
    GLCubeWindow* Show() const { return show_; }
    const GtkPreviewArea& Area() const { return *area_; }

private:
    std::shared_ptr<OffscreenFrames> frames_;
    std::unique_ptr<GtkPreviewArea> area_;
    GLCubeWindow* show_ = nullptr;  // deleted by its Quit
};

#endif
