// The one user setting: the rotation speed, the int32 field "Rots" of the
// settings message, with its default and its range.  The module, its panel
// and the host all take them from here; XScreenSaver's description of the
// slider (data/quindle.xml) says the same, which a test checks.
#ifndef QUINDLE_SETTINGS_ROTS_SETTING_H
#define QUINDLE_SETTINGS_ROTS_SETTING_H

#include "platform/kits/defs.h"

#include <algorithm>

namespace rots_setting {

// The field's name in the settings message (and in the settings file).
constexpr const char* kName = "Rots";
// The value used when the settings hold no int32 "Rots".
constexpr int32 kDefault = 6;
// The range, slowest to fastest.
constexpr int32 kMin = 1;
constexpr int32 kMax = 10;

// `rots` brought into kMin..kMax.
constexpr int32 clamp(int32 rots) { return std::clamp(rots, kMin, kMax); }

static_assert(kMin <= kDefault && kDefault <= kMax, "the default lies in the range");

}  // namespace rots_setting

#endif
