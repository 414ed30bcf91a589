/*
 * Runs a Python script as a child process and turns its tab-separated output into a flat list of
 * accessible objects that can be searched or printed. accessible_tree() starts the script through
 * run_to_end(), cuts each line with fields_of() and builds one Accessible from it. A failed run
 * and a run that prints nothing both give an empty list.
 */
#include "accessible_tree.h"

#include "process.h"

#include <algorithm>
#include <sstream>

namespace {

// The script, beside this file in the source tree.
std::string script() {
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/') + 1) + "accessible_tree.py";
}

// `line` cut at its tabs.
std::vector<std::string> fields_of(const std::string& line) {
    // Empty fields are kept so that positions stay fixed: "a\t\tb" gives "a", "" and "b".
    std::vector<std::string> out;
    std::string::size_type at = 0;
    for (;;) {
        const std::string::size_type tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return out;
        at = tab + 1;
    }
}

}  // namespace

bool Accessible::has(const std::string& state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

std::vector<Accessible> accessible_tree(const std::string& display, const std::string& bus_address,
                                        const std::string& title, std::chrono::seconds budget) {
    const Ran ran = run_to_end("/usr/bin/python3", {script(), title, std::to_string(budget.count())},
                               {{"DISPLAY", display}, {"DBUS_SESSION_BUS_ADDRESS", bus_address}, {"LD_PRELOAD", ""}},
                               budget + std::chrono::seconds(30));
    std::vector<Accessible> tree;
    if (ran.status != 0) return tree;
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f = fields_of(line);
        if (f.size() != 6) continue;
        Accessible a{f[0], f[1], {}, f[3], f[4], f[5]};
        std::istringstream states(f[2]);
        // "showing,focused" gives two states; an empty field gives none.
        for (std::string s; std::getline(states, s, ',');) a.states.push_back(s);
        tree.push_back(std::move(a));
    }
    return tree;
}

// The result points into `tree`, so it holds only while that vector lives unchanged.
const Accessible* find_accessible(const std::vector<Accessible>& tree, const std::string& role,
                                  const std::string& name) {
    for (const Accessible& a : tree)
        if (a.role == role && a.name == name) return &a;
    return nullptr;
}

std::string describe(const std::vector<Accessible>& tree) {
    std::string out;
    for (const Accessible& a : tree) {
        out += a.role + " \"" + a.name + "\" [";
        for (const std::string& s : a.states) out += (&s == &a.states.front() ? "" : ",") + s;
        out += "] text \"" + a.text + "\" value \"" + a.value + "\" labelled by \"" + a.labelled_by + "\"\n";
    }
    return out.empty() ? "(no window)" : out;
}
