// The one setting's name, default and range are those of XScreenSaver's
// slider in data/quindle.xml (its option, low, high and default), and the
// host's own default agrees.
#include "host/options.h"
#include "settings/rots_setting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

namespace {

// This is checked while compiling, so a default that differs between the command line and the
// setting stops the build and never shows up as a failed test.
static_assert(kRotsDefault == rots_setting::kDefault, "the command line's default is the setting's");

// The attributes of the first element `<tag ... id="id" ...>` in `xml`.
std::map<std::string, std::string> element_attributes(const std::string& xml, const std::string& tag,
                                                      const std::string& id) {
    std::map<std::string, std::string> attributes;
    // The tag and id go into the pattern unescaped, so they must hold no characters special to a
    // regex. The whitespace required after the tag keeps "number" from matching a longer tag name,
    // and [^>]* keeps the match inside one element even when its attributes span several lines.
    const std::regex element("<" + tag + "\\s[^>]*\\bid=\"" + id + "\"[^>]*>");
    std::smatch m;
    if (!std::regex_search(xml, m, element)) return attributes;
    const std::string text = m.str();
    const std::regex attribute("([A-Za-z_-]+)=\"([^\"]*)\"");
    // The iterator points into its string, so the matched element is held in a named copy that
    // outlives the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it)
        attributes[(*it)[1]] = (*it)[2];
    return attributes;
}

TEST(RotsSetting, XScreenSaversSliderAgreesWithTheSetting) {
    std::ifstream in(QUINDLE_XML);
    ASSERT_TRUE(in) << QUINDLE_XML;
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string option = rots_setting::kName;
    // std::tolower is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& c : option) c = char(std::tolower(static_cast<unsigned char>(c)));

    const auto slider = element_attributes(xml, "number", option);
    ASSERT_FALSE(slider.empty()) << "no <number id=\"" << option << "\"> in " << QUINDLE_XML;
    // A missing attribute reads as "(none)", so the comparison fails with a readable message where
    // at() alone would throw.
    auto attribute = [&slider](const char* name) { return slider.count(name) ? slider.at(name) : "(none)"; };
    EXPECT_EQ(attribute("type"), "slider");
    EXPECT_EQ(attribute("arg"), "--" + option + " %");
    EXPECT_EQ(attribute("low"), std::to_string(rots_setting::kMin));
    EXPECT_EQ(attribute("high"), std::to_string(rots_setting::kMax));
    EXPECT_EQ(attribute("default"), std::to_string(rots_setting::kDefault));
}

}  // namespace
