// The properties the settings loader and the save must have for any input
// text, checked by the corpus run in the suite and by the libFuzzer target:
// - a save of what a text reads as changes nothing, and the text reads the
//   same again (for a text that does not read: the defaults, again);
// - a save of a message always gives a text that reads back, with the
//   message's fields as it holds them and every other field as the
//   readable lines of the old text give it;
// - a save keeps every line the user wrote, in order, blank lines and the
//   end of the last line included: unchanged, rewritten with a new value
//   (a line of a field the message holds), or kept as a comment under one
//   of the save's marks.
#ifndef QUINDLE_TESTS_PANEL_SETTINGS_PROPERTIES_H
#define QUINDLE_TESTS_PANEL_SETTINGS_PROPERTIES_H

#include <string>

// Checks the properties of the text format (in memory) for `input`; "" when
// they hold, else what failed.
std::string settings_text_failure(const std::string& input);

// Checks them through the settings file in the folder `dir` (which must
// exist): load, save and load again, and a save of a new speed as the
// panel makes it; "" when they hold, else what failed.  Standard error gets
// the loader's messages.
std::string settings_file_failure(const std::string& input, const std::string& dir);

#endif
