// The stored settings: where they live and how a settings message is read
// from and written to its file.
//
// The file is a small typed text format, one field value per line:
//
//     # comment
//     int32 Rots = 6
//     string "a name with spaces" = "text with \"quotes\"\n"
//
// TYPE is one of int32, int64, bool, float, string; NAME is a bare word of
// letters, digits and _ . : - or a quoted string; a second line with the same
// name and type adds another value.  Every field keeps its type, so a "Rots"
// stored as, say, a string stays a string.
#ifndef QUINDLE_HOST_SETTINGS_H
#define QUINDLE_HOST_SETTINGS_H

#include "platform/defs.h"

#include <string>

class BMessage;

// The range of the rotation-speed setting "Rots"; a stored int32 "Rots"
// outside it is clamped into it when read.
constexpr int32 kRotsMin = 1;
constexpr int32 kRotsMax = 10;

// $XDG_CONFIG_HOME/quindle/settings, or ~/.config/quindle/settings when
// XDG_CONFIG_HOME is unset, empty or not an absolute path.
std::string settings_path();

// Reads the settings file at `path` into *out (emptied first).  A missing
// file gives an empty message and true.  An unreadable or malformed file
// prints one line on standard error naming the file (and the line), leaves
// *out empty and the file untouched, and returns false.
bool load_settings(const std::string& path, BMessage* out);

// Writes `msg` to `path` atomically: a temporary file in the same folder,
// fsync, rename over the old file.  Makes the folder when it is missing.  On
// failure prints one line on standard error, leaves any old file as it was
// and returns false.
bool save_settings(const std::string& path, const BMessage& msg);

#endif
