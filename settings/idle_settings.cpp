/*
 * Turns the two idle fields into a range-checked struct and back, leaving parsing, merging and
 * atomic replacement to load_settings and save_settings. Loading starts from the struct's defaults
 * and overwrites only what the file validly supplies. The minutes are checked on loading only;
 * saving writes them as given.
 */
#include "settings/idle_settings.h"

#include "platform/kits/message.h"
#include "platform/kits/translation.h"
#include "settings/atomic_file.h"
#include "settings/settings.h"

#include <cstdio>

namespace {

// These are the keys in the file: under a new name the stored value is no longer found, and a save
// keeps the old line as an unrelated field.
constexpr const char* kStartField = "StartWhenIdle";
constexpr const char* kMinutesField = "IdleMinutes";

// Writes "quindle: " and `line` as one line on standard error.
void say(const std::string& line) { std::fprintf(stderr, "quindle: %s\n", line.c_str()); }

}  // namespace

std::string idle_settings_path(const std::string& settings_file) { return folder_of(settings_file) + "/idle"; }

IdleSettings load_idle_settings(const std::string& path) {
    IdleSettings out;
    BMessage stored;
    // load_settings has already printed the reason. A missing file returns true with no fields, so
    // both lookups below stay silent.
    if (!load_settings(path, &stored)) return out;
    bool start = false;
    const status_t start_found = stored.FindBool(kStartField, &start);
    if (start_found == B_OK) out.start_when_idle = start;
    else if (start_found != B_NAME_NOT_FOUND)
        say(with_values(_("{1}: {2} is not a bool; expected true or false, taking false"), {path, kStartField}));
    int32 minutes = 0;
    const status_t minutes_found = stored.FindInt32(kMinutesField, &minutes);
    if (minutes_found == B_OK && minutes >= kIdleMinutesMin && minutes <= kIdleMinutesMax) {
        out.minutes = int(minutes);
    } else if (minutes_found == B_OK) {
        // The nearer end wins: 0 becomes 1, 90 becomes 60.
        out.minutes = minutes < kIdleMinutesMin ? kIdleMinutesMin : kIdleMinutesMax;
        say(with_values(_("{1}: {2} is {3}; expected minutes from {4} to {5}, taking {6}"),
                        {path, kMinutesField, std::to_string(minutes), std::to_string(kIdleMinutesMin),
                         std::to_string(kIdleMinutesMax), std::to_string(out.minutes)}));
    } else if (minutes_found != B_NAME_NOT_FOUND) {
        say(with_values(_("{1}: {2} is not an int32; expected minutes from {3} to {4}, taking {5}"),
                        {path, kMinutesField, std::to_string(kIdleMinutesMin), std::to_string(kIdleMinutesMax),
                         std::to_string(kIdleMinutesDefault)}));
    }
    return out;
}

bool save_idle_settings(const std::string& path, const IdleSettings& settings, std::string* error) {
    BMessage msg;
    // With a field always present, save_settings merges even into a malformed file, keeping its
    // unreadable lines as comments.
    msg.AddBool(kStartField, settings.start_when_idle);
    msg.AddInt32(kMinutesField, int32(settings.minutes));
    return save_settings(path, msg, error);
}
