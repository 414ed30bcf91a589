// Interface kit: controls, independent of any toolkit.  A BStringView is a
// one-line label; a BSlider a horizontal slider from a minimum to a maximum
// with a label, limit labels, hash marks and a message that it posts to its
// target whenever the user sets a value.  A back end (the GTK panel) shows
// them and reports the user's changes through BSlider::SetValueFromUser.
#ifndef QUINDLE_PLATFORM_KITS_CONTROLS_H
#define QUINDLE_PLATFORM_KITS_CONTROLS_H

#include "platform/kits/view.h"

#include <string>

class BMessage;

// Thumb styles of a slider.
typedef int32 thumb_style;
constexpr thumb_style B_BLOCK_THUMB = 0;
constexpr thumb_style B_TRIANGLE_THUMB = 1;

// Where a slider draws its hash marks.
enum hash_mark_location {
    B_HASH_MARKS_NONE = 0,
    B_HASH_MARKS_TOP = 1,
    B_HASH_MARKS_LEFT = 1,
    B_HASH_MARKS_BOTTOM = 2,
    B_HASH_MARKS_RIGHT = 2,
    B_HASH_MARKS_BOTH = 3,
};

// Sets the colour that ui_color(which) returns; back ends call it with the
// desktop theme's colours.  Until then ui_color gives a neutral grey.
void set_ui_color(color_which which, rgb_color color);

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text, uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                uint32 flags = B_WILL_DRAW);

    void SetText(const char* text);
    const char* Text() const { return text_.c_str(); }

private:
    std::string text_;
};

class BSlider : public BView {
public:
    // The slider owns `message` (it may be null: then nothing is posted).
    // The value starts at `min_value`; a maximum below the minimum is raised
    // to it.
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 min_value, int32 max_value,
            thumb_style thumb = B_BLOCK_THUMB, uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    ~BSlider() override;
    BSlider(const BSlider&) = delete;
    BSlider& operator=(const BSlider&) = delete;

    // Sets the value, clamped into the limits; posts nothing.
    void SetValue(int32 value);
    int32 Value() const { return value_; }
    int32 MinLimit() const { return min_; }
    int32 MaxLimit() const { return max_; }
    void GetLimits(int32* min_value, int32* max_value) const;
    thumb_style ThumbStyle() const { return thumb_; }

    void SetLabel(const char* label);
    const char* Label() const { return label_.c_str(); }
    // The texts at the minimum and the maximum end of the bar (null: none).
    void SetLimitLabels(const char* min_label, const char* max_label);
    const char* MinLimitLabel() const { return min_label_.c_str(); }
    const char* MaxLimitLabel() const { return max_label_.c_str(); }
    void SetHashMarks(hash_mark_location where);
    hash_mark_location HashMarks() const { return hash_marks_; }
    // How many marks, spread evenly from the minimum to the maximum.
    void SetHashMarkCount(int32 count);
    int32 HashMarkCount() const { return hash_mark_count_; }

    // The message posted when the user sets a value (the slider keeps it).
    void SetMessage(BMessage* message);
    BMessage* Message() const { return message_; }
    void SetTarget(BHandler* target);
    BHandler* Target() const { return target_; }

    // For back ends: the user set `value` (by dragging, a click or the
    // keyboard).  Sets it, clamped, then hands a copy of the message to the
    // target's MessageReceived on the calling thread.  True when a message
    // was delivered.
    bool SetValueFromUser(int32 value);

private:
    // Tells the window, if any, that something it shows changed.
    void changed();

    std::string label_, min_label_, max_label_;
    BMessage* message_;
    int32 min_, max_, value_;
    thumb_style thumb_;
    hash_mark_location hash_marks_ = B_HASH_MARKS_NONE;
    int32 hash_mark_count_ = 0;
    BHandler* target_ = nullptr;
};

#endif
