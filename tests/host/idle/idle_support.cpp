/*
 * Finds out about processes by reading /proc afresh at each call, and starts and ends the programs
 * the idle tests need. A show is recognised only as the single running child of the watcher, so
 * the waiting functions rest on show_of, which rests on children_of and read_stat. Processes may
 * end between any two reads; a failed read then counts as a process that is gone. The fixture's
 * methods keep one watcher at a time, started through the virtual run_client and ended in
 * TearDown.
 */
#include "idle_support.h"

#include "child.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

// The whole of a /proc file, "" when it cannot be read (the process may
// end at any moment: plain reads, no stream that could throw).
std::string read_proc(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    // A read may return less than the whole file, so it goes on until 0 at the end or -1 on an
    // error, keeping what came before.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// The fields of /proc/PID/stat after the command's closing parenthesis.
bool read_stat(pid_t pid, char* state, pid_t* parent) {
    const std::string text = read_proc("/proc/" + std::to_string(pid) + "/stat");
    // The command's name may itself hold spaces and parentheses, so only the last one ends it: "7
    // (a) b) S 1" leaves " S 1", state S and parent 1.
    const auto close_paren = text.rfind(')');
    if (close_paren == std::string::npos) return false;
    std::istringstream rest(text.substr(close_paren + 1));
    return bool(rest >> *state >> *parent);
}

}  // namespace

std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are numbers throughout are processes: "self" gives 0, and "12x" leaves
        // end at the x.
        if (pid <= 0 || *end) continue;
        char state = 0;
        pid_t ppid = 0;
        // An ended child stays listed as a zombie until its parent reaps it; counting it would
        // make a finished show look like a running one.
        if (read_stat(pid_t(pid), &state, &ppid) && ppid == parent && state != 'Z') out.push_back(pid_t(pid));
    }
    closedir(proc);
    return out;
}

pid_t show_of(pid_t watcher) {
    const std::vector<pid_t> children = children_of(watcher);
    return children.size() == 1 ? children[0] : -1;
}

bool process_alive(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return read_stat(pid, &state, &parent) && state != 'Z';
}

long context_switches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    // Only threads alive now are listed, so the total can fall between two calls when a thread
    // ends.
    long total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::istringstream in(read_proc(tasks + "/" + entry->d_name + "/status"));
        std::string line;
        // Matches both the voluntary_ctxt_switches and the nonvoluntary_ctxt_switches line; with
        // 12 and 3 the thread adds 15.
        while (std::getline(in, line))
            if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
    }
    closedir(dir);
    return total;
}

long pss_kib(pid_t pid) {
    std::istringstream in(read_proc("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    std::string line;
    // The match at the line's start with the colon passes over Pss_Anon: and SwapPss:, and stol
    // stops at the unit after the number.
    while (std::getline(in, line))
        if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
    return -1;
}

std::unique_ptr<Child> start_standin(const std::string& program, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env, const std::string& word) {
    auto standin = std::make_unique<Child>(program, args, env);
    const auto said = [&] { return standin->out().find(word) != std::string::npos; };
    // The wait also succeeds when the program ends, so the word is looked for once more; a program
    // that said it and then ended still counts as started.
    if (!wait_until([&] { return said() || !standin->running(); }, std::chrono::seconds(60)) || !said()) {
        // Unlike a fatal assertion, this can stand in a function that returns a value; the case
        // goes on, so the caller must check for null.
        ADD_FAILURE() << program << " did not say " << word << ": " << standin->err();
        return nullptr;
    }
    return standin;
}

bool bus_name_owned(const std::map<std::string, std::string>& env, const std::string& name) {
    const Ran r = run_to_end("/usr/bin/gdbus",
                             {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                              "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name},
                             env, std::chrono::seconds(30));
    // A call that fails, for instance with no bus to reach, also gives false, the same as a name
    // without an owner.
    return r.status == 0 && r.out.find("true") != std::string::npos;
}

pid_t wait_for_show(const Child& watcher) {
    pid_t show = -1;
    // show is set before the watcher is asked about, so what is returned is the reading of the
    // last pass.
    wait_until([&] { return (show = show_of(watcher.pid())) > 0 || !watcher.running(); }, std::chrono::seconds(60),
               std::chrono::milliseconds(10));
    return show;
}

bool no_show_for(const Child& watcher, std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        // An ended watcher runs no show either, so it has to fail the check or it would pass for
        // one that holds off.
        if (show_of(watcher.pid()) != -1 || !watcher.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void IdleWatcherTest::TearDown() {
    // watcher is null when a case was skipped or started none.
    if (watcher && watcher->running()) watcher->signal_and_wait(SIGTERM, kEventBudget);
    // Members of a derived fixture are destroyed before this base's, so the watcher is let go
    // here, while the desktop it runs on still exists.
    watcher.reset();
}

std::unique_ptr<Child> IdleWatcherTest::run_client(const std::vector<std::string>& args,
                                                   const std::map<std::string, std::string>& env) {
    return std::make_unique<Child>(quindle_program(), args, env);
}

void IdleWatcherTest::start_watcher(int seconds, const std::map<std::string, std::string>& env) {
    // The new watcher is started before the assignment drops an earlier one, so a second call has
    // both running for a moment.
    watcher = run_client({"--idle", "--timeout", std::to_string(seconds)}, env);
}
