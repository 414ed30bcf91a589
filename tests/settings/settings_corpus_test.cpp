// The settings loader and the save over the checked-in corpus
// (settings_corpus/, the inputs that once broke the round trip among them)
// and over inputs made from it by fixed rules -- each file with its last
// newline taken away or added, every pair of files one after the other,
// bytes changed by a fixed pseudo-random sequence -- so that the run is the
// same every time.  settings_properties.h says what is checked.
#include "settings_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The corpus: (file name, bytes), in name order.
std::vector<std::pair<std::string, std::string>> corpus() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::directory_iterator(QUINDLE_SETTINGS_CORPUS)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files.emplace_back(e.path().filename().string(), s.str());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Bytes that make and break lines of the format.
constexpr char kBytes[] = {'\n', ' ', '#', '=', '"', '\\', 'x', '0', '9', '-', 'i', 'n', 't', '3', '2', '\r',
                           '\0', 'R', 's', '\xff'};

TEST(SettingsCorpus, EveryInputAndItsVariantsKeepTheProperties) {
    const auto files = corpus();
    ASSERT_GE(files.size(), 30u) << QUINDLE_SETTINGS_CORPUS;
    size_t checked = 0;
    auto check = [&checked](const std::string& what, const std::string& input) {
        ++checked;
        const std::string failure = settings_text_failure(input);
        EXPECT_EQ(failure, "") << what;
    };
    std::minstd_rand random(12345);  // the same sequence every run
    for (const auto& [name, text] : files) {
        check(name, text);
        check(name + " with its last newline changed",
              !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text + "\n");
        for (int n = 0; n < 20 && !text.empty(); ++n) {
            std::string changed = text;
            for (int k = 0; k < 3; ++k) {
                changed[random() % changed.size()] = kBytes[random() % sizeof kBytes];
            }
            check(name + " changed (variant " + std::to_string(n) + ")", changed);
        }
    }
    for (const auto& [first, a] : files)
        for (const auto& [second, b] : files)
            if (a.size() + b.size() < 4096) check(first + " then " + second, a + b);
    std::printf("%zu inputs checked\n", checked);
}

TEST(SettingsCorpus, EveryFileLoadsSavesAndLoadsTheSame) {
    char tmpl[] = "/tmp/quindle-corpus-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    for (const auto& [name, text] : corpus()) {
        testing::internal::CaptureStderr();  // the loader's messages
        const std::string failure = settings_file_failure(text, dir);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, "") << name;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
