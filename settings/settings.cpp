// The settings file: the settings message read from and saved to it, with
// one line on standard error for everything that goes wrong.
#include "settings/settings.h"

#include "settings/atomic_file.h"
#include "settings/settings_format.h"
#include "platform/kits/message.h"
#include "platform/kits/text.h"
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
    std::fprintf(stderr, "quindle: %s: Rots %d is outside %d..%d; using %d\n",
                 where(path, line_of_value(text, rots_setting::kName, 0)).c_str(), int(rots), int(rots_setting::kMin),
                 int(rots_setting::kMax), int(clamped));
}

// Reports a failed save of `path` and returns false.
bool save_failed(const std::string& path, const std::string& what, const std::string& why) {
    std::fprintf(stderr, "quindle: cannot save the settings to %s: %s: %s\n", printable(path).c_str(), what.c_str(),
                 why.c_str());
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
        std::fprintf(stderr, "quindle: cannot read the settings file %s: %s; using the defaults\n",
                     printable(path).c_str(), small_file_error(err, kSettingsMaxBytes).c_str());
        return false;
    }
    SettingsError error;
    if (parse_settings(*text, out, &error)) return true;
    std::fprintf(stderr, "quindle: %s: %s in \"%s\"; using the defaults (the file is left as it is)\n",
                 where(path, error.line).c_str(), printable(error.why, kShownBytes).c_str(),
                 printable(error.text, kShownBytes).c_str());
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
            std::fprintf(stderr, "quindle: %s: Rots is %s %s, not an int32; using the default %d\n",
                         where(path, line_of_value(text, rots_setting::kName, 0)).c_str(),
                         type == B_INT64_TYPE ? "an" : "a", settings_type_name(type), int(rots_setting::kDefault));
            out->RemoveName(rots_setting::kName);
        } else if (count > 1) {
            int32 first = 0;
            out->FindInt32(rots_setting::kName, &first);
            std::fprintf(stderr, "quindle: %s: Rots is given %d times; the first, %d (line %d), is used\n",
                         where(path, line_of_value(text, rots_setting::kName, 1)).c_str(), int(count), int(first),
                         line_of_value(text, rots_setting::kName, 0));
        }
        break;
    }
    return true;
}

bool save_settings(const std::string& path, const BMessage& msg) {
    // Links that someone else planted are not followed, and nothing is
    // written into someone else's folder (a shared $XDG_CONFIG_HOME).
    const std::string refused = "; nothing was written";
    auto foreign = [&](const std::string& what, const std::string& owner) {
        return save_failed(path, what, "it belongs to " + owner + ", expected you or root" + refused);
    };
    std::string target;
    int err = 0;
    ForeignLink link;
    if (!follow_links(path, &target, &err, &link)) {
        if (err == EPERM) return foreign("will not follow the link " + printable(link.link), link.owner);
        return save_failed(path, "cannot follow its links", std::strerror(err));
    }
    std::string dir;
    if (!follow_links(folder_of(target), &dir, &err, &link)) {
        if (err == EPERM) return foreign("will not follow the link " + printable(link.link), link.owner);
        return save_failed(path, "cannot follow its folder's links", std::strerror(err));
    }
    const std::string base = target.substr(target.find_last_of('/') + 1);
    if (!make_folders(dir, &err))
        return save_failed(path, "cannot make the folder " + printable(dir), std::strerror(err));
    // Everything from here on is relative to the folder opened once.
    FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folder;
    if (dir_fd.get() < 0 || ::fstat(dir_fd.get(), &folder) != 0)
        return save_failed(path, "cannot open the folder " + printable(dir), std::strerror(errno));
    std::string owner;
    if (owned_by_another_user(folder, &owner)) return foreign("will not write into the folder " + printable(dir), owner);

    std::string old_text;
    struct stat old;
    err = read_small_file_at(dir_fd.get(), base, kSettingsMaxBytes, &old_text, &old);
    if (err != 0 && err != ENOENT)
        return save_failed(path, "cannot read the file to keep what it holds",
                           small_file_error(err, kSettingsMaxBytes));
    std::string text;
    if (err == ENOENT || old_text.empty()) {
        text = format_settings(msg);
    } else {
        // A file that could not be read means the defaults: a save of no
        // field changes nothing there.
        BMessage now;
        SettingsError error;
        if (!holds_a_field(msg) && !parse_settings(old_text, &now, &error))
            text = old_text;
        else
            text = merge_settings(old_text, msg);
        if (text == old_text) {
            remove_leftover_temporaries_in(dir_fd.get(), base, &old);
            return true;
        }
    }
    if (text.size() > kSettingsMaxBytes) {
        const std::string cap = std::to_string(kSettingsMaxBytes / 1024) + " KiB";
        return save_failed(path, "the new file would be larger than " + cap,
                           "more than quindle reads back, so the old file is kept");
    }
    FileFailure failure;
    if (!replace_file_in(dir_fd.get(), dir, base, text, err ? nullptr : &old, &failure))
        return save_failed(path, failure.what, failure.why);
    return true;
}
