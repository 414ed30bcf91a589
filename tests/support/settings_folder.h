// A folder of each test's own under /tmp for the settings tests, made
// before the test and removed with everything in it afterwards, with the
// path of a settings file in it.
#ifndef QUINDLE_TESTS_SUPPORT_SETTINGS_FOLDER_H
#define QUINDLE_TESTS_SUPPORT_SETTINGS_FOLDER_H

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>

// The fixture, on ::testing::Test or on a TestWithParam<>: dir_ is the
// folder, path_ the file `file` (a path relative to it, not made).
template <typename Base = ::testing::Test>
class SettingsFolderOf : public Base {
protected:
    explicit SettingsFolderOf(const std::string& file = "quindle/settings")
        : folder_("quindle-settings-test"), dir_(folder_.path()), path_(dir_ + "/" + file) {}
    void SetUp() override { ASSERT_FALSE(dir_.empty()) << "cannot make a folder under /tmp"; }

    TempFolder folder_;
    std::string dir_, path_;
};
using SettingsFolder = SettingsFolderOf<>;

#endif
