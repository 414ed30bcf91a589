// Test support for the settings file's tests: a fresh folder for each test,
// with the settings file's path in it, and the file read back.
#ifndef QUINDLE_TESTS_PANEL_SETTINGS_FILE_FIXTURE_H
#define QUINDLE_TESTS_PANEL_SETTINGS_FILE_FIXTURE_H

#include "settings/settings.h"
#include "platform/kits/message.h"
#include "settings_folder.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A fresh folder for one test, removed afterwards; the settings file is
// quindle/settings in it.
class SettingsFile : public SettingsFolder {
protected:
    // Writes `text` as the settings file, making its folder.
    void write_file(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string read_back() const { return read_text(path_); }
    // Loads the file with standard error captured into *err.
    bool load(BMessage* out, std::string* err) {
        testing::internal::CaptureStderr();
        bool ok = load_settings(path_, out);
        *err = testing::internal::GetCapturedStderr();
        return ok;
    }
    // Names of the files in the settings folder.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()))
            names.push_back(e.path().filename().string());
        return names;
    }
};

#endif
