// The module's configuration panel: a title line, a credit line and the
// "Rotation speed" slider, which writes every value the user sets into the
// int32 "Rots" of the module's settings.
#ifndef QUINDLE_MODULE_CONFIGVIEW_H
#define QUINDLE_MODULE_CONFIGVIEW_H

#include "platform/kits/view.h"

class BMessage;
class BSlider;

// The slider's message command.
constexpr uint32 kRotsMessage = four_cc('r', 'o', 't', 's');

class ConfigView : public BView {
public:
    // settings: the module's settings message, not owned; it outlives the
    // view.
    ConfigView(BRect frame, const char* name, BMessage* settings);
    ~ConfigView() override;
    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;

    // The rotation-speed slider, once the view is in a window.
    BSlider* Slider() const { return slider; }

private:
    BMessage* settings;
    BSlider* slider;
};

#endif
