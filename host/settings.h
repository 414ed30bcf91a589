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
// file gives an empty message and true.  Only a regular file of at most
// 1 MiB is read, and opening it never blocks; anything else at the path (a
// FIFO, device, socket or folder), an unreadable or oversized file and a
// malformed one print one line on standard error naming the file (and the
// line), leave *out empty and the path untouched, and return false.
bool load_settings(const std::string& path, BMessage* out);

// Saves the fields of `msg` into the file at `path`, keeping what else the
// file holds: fields `msg` does not name keep their lines, values and types;
// comments and blank lines stay where they are; a field's line is rewritten
// only when its value changed (its spacing and trailing comment kept), a
// field of another type takes over the name's lines, and new fields are
// appended.  A line the loader would refuse is kept as a comment so that
// the saved values can be read back.  Nothing is written when nothing
// changed.
//
// A symbolic link at `path` is followed and the file it finally names is
// updated, the link left as it is.  The write is atomic: a temporary file
// in the target's folder, given the old file's owner and mode, fsync,
// rename over the target, fsync of the folder.  Makes the folder when it is
// missing.  Anything at the target other than a regular file, or a file
// that cannot be read whole, is not replaced.  On failure prints one line
// on standard error, leaves any old file as it was and returns false.
bool save_settings(const std::string& path, const BMessage& msg);

#endif
