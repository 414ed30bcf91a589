/*
 * Looks up processes through /proc and uses those lookups to clean up after daemons. One scan
 * yields the live pids that pass a filter, and the searches by environment mark or by executed
 * file supply that filter; the search by program name narrows their result further. Nothing is
 * cached, so each call sees the processes of that moment, which the clean-up relies on when it
 * asks again after signalling.
 */
#include "daemon.h"

#include "session.h"

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// The live processes (not zombies) for which `keep` holds.
template <typename Keep>
std::vector<pid_t> live_processes(Keep keep) {
    std::vector<pid_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!keep(e.path())) continue;
        // /proc/PID/stat: "pid (comm) S ..."; a zombie has ended.
        const std::string stat = read_text(e.path() / "stat");
        // The command name may itself hold parentheses, so the last ')' is the one that counts: in
        // "7 (a) b) S 1" the state is the S two places after it. A process that ended during the
        // scan reads as "" and is dropped here.
        const std::string::size_type close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
        out.push_back(pid_t(std::stol(name)));
    }
    return out;
}

}  // namespace

std::vector<pid_t> marked_processes(const std::string& mark) {
    return live_processes([&](const fs::path& proc) {
        // Each entry of the environment ends with a NUL.
        return (std::string(1, '\0') + read_text(proc / "environ")).find('\0' + mark + '\0') != std::string::npos;
    });
}

std::vector<pid_t> processes_running(const std::string& program, const std::string& mark) {
    std::vector<pid_t> out;
    for (pid_t pid : mark.empty() ? live_processes([](const fs::path&) { return true; }) : marked_processes(mark)) {
        const std::string cmdline = read_text("/proc/" + std::to_string(pid) + "/cmdline");
        // Comparing one character more than the name takes in the NUL that ends argv[0], so
        // "/tmp/q" does not match "/tmp/quindle".
        if (cmdline.compare(0, program.size() + 1, program + '\0') == 0) out.push_back(pid);
    }
    return out;
}

std::vector<pid_t> processes_executing(const fs::path& file) {
    std::error_code ec;
    const fs::path target = fs::canonical(file, ec);
    // Without this return the empty target would equal the empty path that a failed read_symlink
    // gives, and processes whose exe link cannot be read would match.
    if (ec) return {};
    return live_processes([&](const fs::path& proc) {
        std::error_code e;
        return fs::read_symlink(proc / "exe", e) == target;
    });
}

std::string command_line(pid_t pid) {
    std::string text = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

Reaper::~Reaper() {
    auto left = [&] {
        std::vector<pid_t> all = mark.empty() ? std::vector<pid_t>{} : marked_processes(mark);
        for (const fs::path& f : files)
            for (pid_t pid : processes_executing(f)) all.push_back(pid);
        return all;
    };
    for (int sig : {SIGTERM, SIGKILL}) {
        // The list is taken anew for each signal, so processes started since the last look are
        // caught too.
        for (pid_t pid : left()) kill(pid, sig);
        wait_until([&] { return left().empty(); }, 5s);
    }
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
}

std::string probe_module_file() { return QUINDLE_PROBE_MODULE; }

ProgramCopy::ProgramCopy(const std::string& module) {
    char templ[] = "/tmp/quindle-copy-XXXXXX";
    if (!mkdtemp(templ)) return;
    folder_ = templ;
    std::error_code ec;
    fs::copy_file(quindle_program(), folder_ / "quindle", ec);
    // A successful call clears ec, so each step runs only if the one before worked; otherwise an
    // earlier failure would be lost.
    if (!ec) fs::copy_file(module, folder_ / "quindle.so", ec);
    // mkdtemp makes the folder with mode 0700; this widens it to 0755 so that other users can
    // reach the copy.
    if (!ec)
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec, ec);
    ok_ = !ec;
}

ProgramCopy::~ProgramCopy() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}
