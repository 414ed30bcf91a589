// The settings file: the settings message read from and saved to it, with
// one line on standard error for everything that goes wrong.
#include "settings/settings.h"

#include "settings/atomic_file.h"
#include "settings/settings_format.h"
#include "platform/kits/message.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "platform/posix/file_descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    OwnFolder folder;
    FileFailure refused;
    if (!open_own_folder(path, &folder, &refused)) return save_failed(path, refused.what, refused.why, error);
    // Everything from here on is relative to the folder opened once.
    const int dir_fd = folder.fd;
    const std::string& dir = folder.dir;
    const std::string& base = folder.base;
    std::string old_text;
    struct stat old;
    const int err = read_small_file_at(dir_fd, base, kSettingsMaxBytes, &old_text, &old);
    if (err != 0 && err != ENOENT)
        return save_failed(path, _("cannot read the file to keep what it holds"),
                           small_file_error(err, kSettingsMaxBytes), error);
    std::string text;
    if (err == ENOENT || old_text.empty()) {
        text = format_settings(msg);
    } else {
        // A file that could not be read means the defaults: a save of no
        // field changes nothing there.
        BMessage now;
        SettingsError unreadable;
        if (!holds_a_field(msg) && !parse_settings(old_text, &now, &unreadable))
            text = old_text;
        else
            text = merge_settings(old_text, msg);
        if (text == old_text) {
            remove_leftover_temporaries_in(dir_fd, base, &old);
            return true;
        }
    }
    if (text.size() > kSettingsMaxBytes) {
        return save_failed(path,
                           with_values(_("the new file would be larger than {1} KiB"),
                                       {std::to_string(kSettingsMaxBytes / 1024)}),
                           _("more than quindle reads back, so the old file is kept"), error);
    }
    FileFailure failure;
    if (!replace_file_in(dir_fd, dir, base, text, err ? nullptr : &old, &failure))
        return save_failed(path, failure.what, failure.why, error);
    return true;
}
