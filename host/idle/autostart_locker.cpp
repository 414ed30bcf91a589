/*
 * Finds the first enabled autostart entry that runs one of the programs in kNameLockers, and
 * returns that name with the entry's path. Folders are searched in order of precedence, and an
 * entry's file name counts only in the first folder that has it. The result is empty when no entry
 * matches.
 */
#include "host/idle/autostart_locker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gio/gdesktopappinfo.h>
#include <set>
#include <vector>

namespace {

// The lockers that take org.freedesktop.ScreenSaver only where nobody
// owns it (they ask NameHasOwner first) and end otherwise.
constexpr const char* kNameLockers[] = {"light-locker"};

// The autostart folders, the user's first.
std::vector<std::string> autostart_folders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated as unset, so HOME decides.
    if (home && home[0] == '/') {
        folders.push_back(std::string(home) + "/autostart");
    } else if (const char* user = std::getenv("HOME")) {
        folders.push_back(std::string(user) + "/.config/autostart");
    }
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::size_t from = 0;
    // Empty and relative pieces are dropped. For "/a:/b" (length 5), from goes 0, 3, 6, and 6 ends
    // the loop.
    while (from <= list.size()) {
        std::size_t to = list.find(':', from);
        if (to == std::string::npos) to = list.size();
        const std::string dir = list.substr(from, to - from);
        if (!dir.empty() && dir[0] == '/') folders.push_back(dir + "/autostart");
        from = to + 1;
    }
    return folders;
}

// The locker `path` starts, "" when it starts none or is not enabled.
std::string locker_of(const std::string& path) {
    // Null where TryExec names a program that is not there.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    if (!info) return "";
    std::string locker;
    // A missing X-GNOME-Autostart-enabled key means enabled; g_desktop_app_info_get_boolean alone
    // would give false for it, hence the has_key test first.
    const bool enabled = !g_desktop_app_info_get_is_hidden(info) && g_desktop_app_info_get_show_in(info, nullptr) &&
                         (!g_desktop_app_info_has_key(info, "X-GNOME-Autostart-enabled") ||
                          g_desktop_app_info_get_boolean(info, "X-GNOME-Autostart-enabled"));
    // The string belongs to info, so the unref has to wait until the comparison is done.
    const char* program = g_app_info_get_executable(G_APP_INFO(info));
    if (enabled && program) {
        const char* slash = std::strrchr(program, '/');
        const char* base = slash ? slash + 1 : program;
        for (const char* name : kNameLockers)
            if (std::strcmp(base, name) == 0) locker = name;
    }
    g_object_unref(info);
    return locker;
}

}  // namespace

AutostartLocker autostart_locker() {
    std::set<std::string> seen;
    for (const std::string& folder : autostart_folders()) {
        GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
        if (!dir) continue;
        std::vector<std::string> names;
        while (const char* name = g_dir_read_name(dir))
            if (g_str_has_suffix(name, ".desktop")) names.push_back(name);
        g_dir_close(dir);
        // Directory order is arbitrary; sorting makes the choice repeatable when several entries
        // in a folder match.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // The name is recorded before the entry is examined, so a user's hidden or disabled
            // copy still masks the system entry of the same name.
            if (!seen.insert(name).second) continue;
            const std::string path = folder + "/" + name;
            const std::string locker = locker_of(path);
            if (!locker.empty()) return {locker, path};
        }
    }
    return {};
}
