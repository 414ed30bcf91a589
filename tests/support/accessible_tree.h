// Test helper: what a screen reader reads of a window, through AT-SPI
// (accessible_tree.py, run with the system's Python and its AT-SPI
// bindings).
#ifndef QUINDLE_TESTS_SUPPORT_ACCESSIBLE_TREE_H
#define QUINDLE_TESTS_SUPPORT_ACCESSIBLE_TREE_H

#include <chrono>
#include <string>
#include <vector>

// One accessible object of the window.
struct Accessible {
    std::string role, name;
    std::vector<std::string> states;  // "checked", "showing", "focused", "sensitive"
    std::string text, value;          // its text and its current value ("" when it has none)
    std::string labelled_by;          // the names of its labels, " | " between them
    bool has(const std::string& state) const;
};

// The objects of the window titled `title` of an application on display
// `display` whose session bus is at `bus_address`, parents before their
// children; empty when no such window came within `budget`.
std::vector<Accessible> accessible_tree(const std::string& display, const std::string& bus_address,
                                        const std::string& title,
                                        std::chrono::seconds budget = std::chrono::seconds(60));

// The first object with `role` and `name`, or null.
const Accessible* find_accessible(const std::vector<Accessible>& tree, const std::string& role,
                                  const std::string& name);

// The tree, one object a line, for a failure's message.
std::string describe(const std::vector<Accessible>& tree);

#endif
