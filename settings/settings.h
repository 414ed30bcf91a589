// The stored settings: where they live, and the settings message read from
// and saved to its file (the text format is settings_format.h's, the file
// operations atomic_file.h's).
#ifndef QUINDLE_SETTINGS_SETTINGS_H
#define QUINDLE_SETTINGS_SETTINGS_H

#include "settings/rots_setting.h"
#include "platform/kits/defs.h"

#include <string>

class BMessage;

// The range of --rots, which is the range of the setting.
constexpr int32 kRotsMin = rots_setting::kMin;
constexpr int32 kRotsMax = rots_setting::kMax;

// $XDG_CONFIG_HOME/quindle/settings, or ~/.config/quindle/settings when
// XDG_CONFIG_HOME is unset, empty or not an absolute path.
std::string settings_path();

// Reads the settings file at `path` into *out (emptied first).  A missing
// file gives an empty message and true.  Only a regular file of at most
// 1 MiB is read, and opening it never blocks; anything else at the path (a
// FIFO, device, socket or folder), an unreadable or oversized file and a
// malformed one print one line on standard error naming the file (and the
// line), leave *out empty and the path untouched, and return false.  The
// first value of an int32 "Rots" outside its range is clamped into it,
// with one line saying so.
bool load_settings(const std::string& path, BMessage* out);

// The settings as the module is to be given them: load_settings, then the
// rule for the one setting: a "Rots" of another type than int32 counts as
// absent (it is taken out of *out, so the module uses its default), and of
// several int32 values the first counts; either is said in one line on
// standard error.  The file itself keeps what it holds until a save.
bool load_module_settings(const std::string& path, BMessage* out);

// Saves the fields of `msg` into the file at `path`, keeping every line the
// file holds as merge_settings (settings_format.h) does: fields `msg` does
// not name, comments and blank lines stay; only lines whose values changed
// are rewritten; new fields are appended.  Nothing is written when nothing
// changed, nor when the file could not be read and `msg` holds no field
// (the file then stays as the user left it).  A file that would be larger
// than the 1 MiB that load_settings reads is not written.
//
// A symbolic link at `path` is followed and the file it finally names is
// updated, the link left as it is -- but not a link that another user (not
// root) owns, and nothing is written into a folder that another user owns:
// one line names the owner and nothing is written.  The write is atomic (see
// ConfigFolder::replace): the old file's owner and mode are kept.  Makes
// the folder when it is missing.  Anything at the target other than a
// regular file, or a file that cannot be read whole, is not replaced.  On
// failure leaves any old file as it was and returns false, with one line
// saying why in *error when it is given, else on standard error.
bool save_settings(const std::string& path, const BMessage& msg, std::string* error = nullptr);

#endif
