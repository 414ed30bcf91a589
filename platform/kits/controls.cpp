/*
 * Holds the state of labels and sliders without drawing it, plus a small table of interface
 * colours. Setters that change what is shown store the new state and then call NotifyChanged,
 * while a value set by the user goes to the target as a message instead.
 */
#include "platform/kits/controls.h"

#include "platform/kits/message.h"

#include <algorithm>
#include <atomic>

namespace {

// Packs a colour into one word, so that it can be read and set atomically.
constexpr uint32 pack(rgb_color c) {
    // Red ends up in the top byte and alpha in the lowest: {216, 216, 216, 255} becomes
    // 0xD8D8D8FF.
    return uint32(c.red) << 24 | uint32(c.green) << 16 | uint32(c.blue) << 8 | c.alpha;
}
rgb_color unpack(uint32 v) { return rgb_color{uint8(v >> 24), uint8(v >> 16), uint8(v >> 8), uint8(v)}; }

// The colours ui_color gives, one row per colour; the panel's thread sets
// them from the desktop theme while other threads may read them.
constexpr rgb_color kNeutralGrey = {216, 216, 216, 255};
struct UiColor {
    color_which which;
    std::atomic<uint32> packed;
};
UiColor ui_colors[] = {
    {B_PANEL_BACKGROUND_COLOR, {pack(kNeutralGrey)}},
};
static_assert(sizeof(ui_colors) / sizeof(ui_colors[0]) == 1, "one row per color_which");

// The row of `which`, or null.
UiColor* color_row(color_which which) {
    // By reference, because atomics cannot be copied and the caller needs the table's own row.
    for (UiColor& row : ui_colors)
        if (row.which == which) return &row;
    return nullptr;
}

// A null text as the empty string.
const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

rgb_color ui_color(color_which which) {
    const UiColor* row = color_row(which);
    // One load fetches all four channels, so a reader cannot see a mix of two colours.
    return row ? unpack(row->packed.load()) : kNeutralGrey;
}

void set_ui_color(color_which which, rgb_color color) {
    if (UiColor* row = color_row(which)) row->packed.store(pack(color));
}

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizing_mode, uint32 flags)
    : BView(frame, name, resizing_mode, flags), text_(or_empty(text)) {}

void BStringView::SetText(const char* text) {
    text_ = or_empty(text);
    NotifyChanged();
}

// std::clamp needs a lower bound no higher than the upper, hence the std::max: limits 10 and 4
// become 10 and 10.
BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 min_value,
                 int32 max_value, thumb_style thumb, uint32 resizing_mode, uint32 flags)
    : BView(frame, name, resizing_mode, flags), label_(or_empty(label)), message_(message), min_(min_value),
      max_(std::max(min_value, max_value)), value_(min_value), thumb_(thumb) {}

BSlider::~BSlider() { delete message_; }

void BSlider::SetValue(int32 value) {
    value_ = std::clamp(value, min_, max_);
    changed();
}

void BSlider::GetLimits(int32* min_value, int32* max_value) const {
    if (min_value) *min_value = min_;
    if (max_value) *max_value = max_;
}

void BSlider::SetLabel(const char* label) {
    label_ = or_empty(label);
    changed();
}

void BSlider::SetLimitLabels(const char* min_label, const char* max_label) {
    min_label_ = or_empty(min_label);
    max_label_ = or_empty(max_label);
    changed();
}

void BSlider::SetHashMarks(hash_mark_location where) {
    hash_marks_ = where;
    changed();
}

void BSlider::SetHashMarkCount(int32 count) {
    hash_mark_count_ = std::max<int32>(count, 0);
    changed();
}

void BSlider::SetMessage(BMessage* message) {
    // Setting the same message again must not free it; any other call ends the old one, and
    // pointers got from Message() with it.
    if (message != message_) delete message_;
    message_ = message;
}

// The target is not owned, so it must outlive its use here or be reset to null.
void BSlider::SetTarget(BHandler* target) { target_ = target; }

bool BSlider::SetValueFromUser(int32 value) {
    // Stored before delivery, so a handler that reads Value() gets the new value, and kept even
    // when nothing can be sent.
    value_ = std::clamp(value, min_, max_);
    if (!message_ || !target_) return false;
    // The handler may change this copy without touching the stored message, but must not keep its
    // address after returning.
    BMessage copy(*message_);
    target_->MessageReceived(&copy);
    return true;
}

void BSlider::changed() { NotifyChanged(); }
