// Test support for running quindle under real screen-saver daemons: the
// processes a daemon left (found by a mark in their environment, or by the
// program they run when the daemon gives its hacks an environment of its
// own), their clean-up, and copies of the program that load the probe
// module, which prints the "Rots" it is handed, or the real one.
#ifndef QUINDLE_TESTS_HOST_DAEMON_H
#define QUINDLE_TESTS_HOST_DAEMON_H

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// The whole content of a file, "" when it cannot be read.
std::string read_text(const std::filesystem::path& path);

// The live processes (not zombies) whose environment holds `mark`
// ("NAME=value").
std::vector<pid_t> marked_processes(const std::string& mark);

// The live processes whose program (argv[0]) is `program`, among those
// marked with `mark` (every process when `mark` is empty).
std::vector<pid_t> processes_running(const std::string& program, const std::string& mark = "");

// The live processes that execute the file `file` (by whatever path they
// were started: a link, a folder mounted elsewhere).
std::vector<pid_t> processes_executing(const std::filesystem::path& file);

// The command line of process `pid`, its arguments separated by spaces.
std::string command_line(pid_t pid);

// On destruction ends (SIGTERM, then SIGKILL) every process marked with
// `mark` and every one executing one of `files`, and removes `folder`.
struct Reaper {
    std::string mark;
    std::vector<std::filesystem::path> files;
    std::filesystem::path folder;
    ~Reaper();
};

// A fresh folder, readable by everyone, holding a copy of the program with
// the module file `module` beside it as its module (the probe module, or
// the real one); removed on destruction.  Its processes are told from every
// other quindle by the file they execute.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& module);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;
    bool ok() const { return ok_; }
    // The copy of the program.
    std::filesystem::path path() const { return folder_ / "quindle"; }

private:
    std::filesystem::path folder_;
    bool ok_ = false;
};

// The probe module, which prints the "Rots" it is handed.
std::string probe_module_file();

#endif
