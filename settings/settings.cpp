// The settings file: the settings message read from and saved to it, with
// one line on standard error for everything that goes wrong.
#include "settings/settings.h"

#include "settings/atomic_file.h"
#include "settings/settings_format.h"
#include "platform/kits/message.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How much of a malformed line a message quotes.
constexpr size_t kShownBytes = 60;

// The home folder: $HOME, else the password database's entry.
std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

// "path:line" for a message, with the path made printable.
std::string where(const std::string& path, int line) { return printable(path) + ":" + std::to_string(line); }

// Writes "quindle: " and `line` as one line on standard error.
void say(const std::string& line) { std::fprintf(stderr, "quindle: %s\n", line.c_str()); }

// The line of the file's n-th (from 0) value of field `name`, 0 if unknown.
int line_of_value(const std::string& text, const char* name, size_t n) {
    const std::vector<int> lines = settings_field_lines(text, name);
    return n < lines.size() ? lines[n] : 0;
}

// Clamps the first value of an int32 "Rots" into its range, saying so on
// standard error.
void clamp_rots(BMessage* msg, const std::string& path, const std::string& text) {
    int32 rots;
    if (msg->FindInt32(rots_setting::kName, &rots) != B_OK) return;
    const int32 clamped = rots_setting::clamp(rots);
    if (clamped == rots) return;
    msg->ReplaceInt32(rots_setting::kName, clamped);
    say(with_values(_("{1}: Rots {2} is outside {3}..{4}; using {5}"),
                    {where(path, line_of_value(text, rots_setting::kName, 0)), std::to_string(rots),
                     std::to_string(rots_setting::kMin), std::to_string(rots_setting::kMax), std::to_string(clamped)}));
}

// Reports a failed save of `path` (into *error when given, else on
// standard error) and returns false.
bool save_failed(const std::string& path, const std::string& what, const std::string& why, std::string* error) {
    const std::string line = with_values(_("cannot save the settings to {1}: {2}: {3}"), {printable(path), what, why});
    if (error) *error = line;
    else say(line);
    return false;
}

// Whether `msg` holds a field of a type the file keeps.
bool holds_a_field(const BMessage& msg) {
    for (int32 i = 0; i < msg.CountNames(); ++i) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        if (msg.GetInfo(i, &name, &type, &count) == B_OK && settings_type_name(type)) return true;
    }
    return false;
}

// What the file holding `old` ("" when missing) holds once `msg` is saved
// into it; nothing when it stays as it is.
std::optional<std::string> text_after_save(const std::string& old, const BMessage& msg) {
    if (old.empty()) return format_settings(msg);
    // A file that could not be read means the defaults: a save of no
    // field changes nothing there.
    BMessage now;
    SettingsError unreadable;
    if (!holds_a_field(msg) && !parse_settings(old, &now, &unreadable)) return std::nullopt;
    std::string text = merge_settings(old, msg);
    if (text == old) return std::nullopt;
    return text;
}

// Reads the file at `path` into *text and *out; false (with the message
// printed and *out empty) when it cannot be read or is malformed.  A
// missing file is an empty text.
bool read_settings_file(const std::string& path, std::string* text, BMessage* out) {
    out->MakeEmpty();
    struct stat st;
    if (int err = read_small_file(path, kSettingsMaxBytes, text, &st)) {
        if (err == ENOENT) return true;
        say(with_values(_("cannot read the settings file {1}: {2}; using the defaults"),
                        {printable(path), small_file_error(err, kSettingsMaxBytes)}));
        return false;
    }
    SettingsError error;
    if (parse_settings(*text, out, &error)) return true;
    say(with_values(_("{1}: {2} in \"{3}\"; using the defaults (the file is left as it is)"),
                    {where(path, error.line), printable(error.why, kShownBytes), printable(error.text, kShownBytes)}));
    return false;
}

}  // namespace

std::string settings_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : home_dir() + "/.config";
    return base + "/quindle/settings";
}

bool load_settings(const std::string& path, BMessage* out) {
    std::string text;
    if (!read_settings_file(path, &text, out)) return false;
    clamp_rots(out, path, text);
    return true;
}

bool load_module_settings(const std::string& path, BMessage* out) {
    std::string text;
    if (!read_settings_file(path, &text, out)) return false;
    clamp_rots(out, path, text);
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    for (int32 i = 0; i < out->CountNames(); ++i) {
        if (out->GetInfo(i, &name, &type, &count) != B_OK || std::strcmp(name, rots_setting::kName) != 0) continue;
        if (type != B_INT32_TYPE) {
            // The article goes with the type's name: "an int64", "a float".
            say(with_values(type == B_INT64_TYPE ? _("{1}: Rots is an {2}, not an int32; using the default {3}")
                                                 : _("{1}: Rots is a {2}, not an int32; using the default {3}"),
                            {where(path, line_of_value(text, rots_setting::kName, 0)), settings_type_name(type),
                             std::to_string(rots_setting::kDefault)}));
            out->RemoveName(rots_setting::kName);
        } else if (count > 1) {
            int32 first = 0;
            out->FindInt32(rots_setting::kName, &first);
            say(with_values(_("{1}: Rots is given {2} times; the first, {3} (line {4}), is used"),
                            {where(path, line_of_value(text, rots_setting::kName, 1)), std::to_string(count),
                             std::to_string(first), std::to_string(line_of_value(text, rots_setting::kName, 0))}));
        }
        break;
    }
    return true;
}

bool save_settings(const std::string& path, const BMessage& msg, std::string* error) {
    // Links that someone else planted are not followed, and nothing is
    // written into someone else's folder (a shared $XDG_CONFIG_HOME).
    ConfigFolder folder;
    FileFailure failure;
    const auto change = [&msg](const std::string& old) { return text_after_save(old, msg); };
    if (folder.open(path, &failure) && folder.merge(kSettingsMaxBytes, change, &failure)) return true;
    return save_failed(path, failure.what, failure.why, error);
}
