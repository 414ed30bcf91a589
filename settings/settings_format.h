// The settings text: a small typed format, one field value per line.
//
//     # comment
//     int32 Rots = 6
//     string "a name with spaces" = "text with \"quotes\"\n"
//
// TYPE is one of int32, int64, bool, float, string; NAME is a bare word of
// letters, digits and _ . : - or a quoted string.  Lines of one name and
// type are the values of one field, in order; a name that an earlier line
// gave another type makes the text malformed.  Every field keeps its type,
// so a "Rots" stored as, say, a string stays a string.
//
// Everything here works on text and messages only: no files.
#ifndef QUINDLE_SETTINGS_SETTINGS_FORMAT_H
#define QUINDLE_SETTINGS_SETTINGS_FORMAT_H

#include "platform/kits/defs.h"

#include <cstddef>
#include <string>
#include <vector>

class BMessage;

// The largest settings text that is read: 1 MiB.  A save never writes a
// larger one, so that whatever was saved can be read back.
constexpr size_t kSettingsMaxBytes = size_t(1) << 20;

// What makes a settings text malformed: the line (counted from 1), what is
// wrong with it, and the line itself.
struct SettingsError {
    int line = 0;
    std::string why;
    std::string text;
};

// Reads all of `text` into *out (emptied first): each field line adds its
// value to its field, in the order of the lines.  False at the first
// malformed line, with *error set and *out left empty.
bool parse_settings(const std::string& text, BMessage* out, SettingsError* error);

// The numbers (counted from 1) of the lines of `text` that hold a value of
// field `name`, whatever its type, up to the first malformed line.
std::vector<int> settings_field_lines(const std::string& text, const std::string& name);

// The format's word for a field type ("int32" ...), or null for a type the
// format does not keep.
const char* settings_type_name(type_code type);

// The text of a new settings file for `msg`: a header comment, then one
// line per value of each field whose type the format keeps.
std::string format_settings(const BMessage& msg);

// `old_text` with the fields of `msg` saved into it, keeping every line the
// user wrote:
// - lines that hold no field of `msg` (comments, blank lines, fields `msg`
//   does not name) stay as they are;
// - the k-th line of a field of `msg` takes its k-th value: unchanged when
//   the value is the same, else the value replaced in place (spacing and a
//   trailing comment kept); a line of another type gets the new type word
//   too;
// - a field's lines beyond its values become comments ("# quindle no
//   longer uses this line: ..."), its values beyond its lines follow its
//   last line, and fields the text lacks are appended;
// - a line the parser refuses, or one whose name an earlier line gave
//   another type, becomes a comment ("# quindle could not read this line:
//   ..."), so that the result always parses.
// Each line keeps its own end: a last line without a newline stays so
// unless a line is added after it.
std::string merge_settings(const std::string& old_text, const BMessage& msg);

#endif
