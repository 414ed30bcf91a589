/*
 * Builds the panel's widgets when the view enters a window and carries the speed between the
 * settings message and the slider. AttachedToWindow reads the stored value once; after that data
 * flows only the other way, as MessageReceived overwrites the stored value on a slider message.
 * The slider pointer stays null until attachment.
 */
#include "module/configview.h"

#include "settings/rots_setting.h"
#include "platform/kits/controls.h"
#include "platform/kits/message.h"
#include "platform/kits/translation.h"
#include "quindle_version.h"

namespace {

constexpr int32 kHashMarkCount = 10;
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr float kMargin = 10;

// The two text lines: frame (left, top, right, bottom) and text.
struct TextLine {
    BRect frame;
    const char* text;
};
constexpr TextLine kTextLines[] = {
    {BRect(10, 0, 200, 20),  "Quindle Version " QUINDLE_VERSION},
    {BRect(10, 20, 240, 40), N_("A self-solving cube for Linux")},
};
static_assert(sizeof(kTextLines) / sizeof(kTextLines[0]) == 2, "the title line and the credit line");

// The slider's top and bottom edges; it spans the view less the margins.
constexpr float kSliderTop = 80;
constexpr float kSliderBottom = 130;

}  // namespace

ConfigView::ConfigView(BRect frame, const char* name, BMessage* stored)
    : BView(frame, name, kFollowLeftTop, B_WILL_DRAW), settings(stored), slider(nullptr) {}

ConfigView::~ConfigView() {}

void ConfigView::AttachedToWindow() {
    // Right minus left is one less than the pixel count: a view 320 pixels wide gives 319, so the
    // slider runs from 10 to 309.
    float width = Bounds().right - Bounds().left;
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    for (const TextLine& line : kTextLines)
        AddChild(new BStringView(line.frame, B_EMPTY_STRING, _(line.text), kFollowLeftTop, B_WILL_DRAW));

    slider = new BSlider(BRect(kMargin, kSliderTop, width - kMargin, kSliderBottom), "Rot_slider", _("Rotation speed"),
                         new BMessage(kRotsMessage), rots_setting::kMin, rots_setting::kMax, B_BLOCK_THUMB,
                         kFollowLeftTop, B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    int32 rots;
    // Without an int32 here `rots` stays uninitialized and must not be read; the slider keeps its
    // initial value.
    if (settings->FindInt32(rots_setting::kName, &rots) == B_OK) slider->SetValue(rots);
    slider->SetHashMarks(B_HASH_MARKS_BOTTOM);
    slider->SetHashMarkCount(kHashMarkCount);
    slider->SetLimitLabels(_("Slowest"), _("Fastest"));
    slider->SetTarget(this);
    AddChild(slider);
}

void ConfigView::MessageReceived(BMessage* message) {
    if (message->what == kRotsMessage) {
        // Replaces and does not add: the entry must already exist, which Quindle's constructor
        // arranges when the name is missing.
        settings->ReplaceInt32(rots_setting::kName, slider->Value());
        return;
    }
    BView::MessageReceived(message);
}
