/*
 * Starts programs or functions in forked children, bounds how long they may run and collects their
 * output and how they ended. Child sends output to temporary files, which it removes when
 * destroyed, and run_to_end() wraps one Child from start to finish. run_in_child() forks without
 * exec and reads the child's standard error through a pipe instead.
 */
#include "process.h"

#include "text_file.h"
#include "wait.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A fresh temporary file name for one of the child's output streams.
std::string temp_path() {
    char templ[] = "/tmp/quindle-child-XXXXXX";
    // mkstemp creates the file, which reserves the name until the child opens it again.
    int fd = mkstemp(templ);
    if (fd >= 0) close(fd);
    return templ;
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env)
    : out_path_(temp_path()), err_path_(temp_path()) {
    pid_ = fork();
    // The parent leaves here, also when fork failed: pid_ is then -1 and running() is false.
    if (pid_ != 0) return;
    for (const auto& [name, value] : env) {
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent; 127 is also the shell's status for a command not found.
    _exit(127);
}

Child::~Child() {
    // A child that wait() has reaped is not signalled, as its pid may by now belong to another
    // process.
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
}

bool Child::wait(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls return the stored result.
    if (!running()) return ended_;
    bool lost = false;  // waitpid failed: no child to wait for
    int st = 0;
    const bool ended = wait_until([&] {
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        lost = r < 0;
        return r == pid_ || lost;
    }, timeout, std::chrono::milliseconds(1));
    if (!ended || lost) return false;
    ended_ = true;
    // An exit with 3 gives exited_ true, status_ 3 and signal_ 0; a death by SIGKILL gives false,
    // -1 and 9.
    exited_ = WIFEXITED(st);
    status_ = exited_ ? WEXITSTATUS(st) : -1;
    signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return true;
}

std::chrono::milliseconds Child::signal_and_wait(int sig, std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    kill(pid_, sig);
    // One more than the timeout cannot be mistaken for an end just in time: 500 ms gives 501.
    if (!wait(timeout)) return timeout + std::chrono::milliseconds(1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

std::string Child::out() const { return read_text(out_path_); }
std::string Child::err() const { return read_text(err_path_); }

Ran run_to_end(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, std::chrono::milliseconds budget) {
    Child c(program, args, env);
    Ran r;
    r.ended = c.wait(budget);
    r.status = r.ended && c.exited() ? c.status() : -1;
    // The files must be read before `c` goes out of scope, since its destructor deletes them.
    r.out = c.out();
    r.err = c.err();
    return r;
}

ChildRun run_in_child(const std::function<int()>& body, unsigned alarm_seconds) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return {-1, "pipe failed"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        dup2(pipefd[1], 2);
        alarm(alarm_seconds);
        _exit(body());
    }
    // While the parent held this write end open, the read loop below would never see the end of
    // the stream.
    close(pipefd[1]);
    ChildRun run;
    char buf[512];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) run.err.append(buf, size_t(n));
    close(pipefd[0]);
    // Waiting comes after reading, because a child that fills the pipe blocks until someone reads.
    // `status` is the raw wait status, to be taken apart with WIFEXITED and its kin.
    waitpid(pid, &run.status, 0);
    return run;
}

std::string first_line_of(const std::string& command) {
    // Holds 255 characters, so a longer line is cut there.
    char line[256] = "";
    if (FILE* p = popen(command.c_str(), "r")) {
        if (!fgets(line, sizeof line, p)) line[0] = '\0';
        pclose(p);
    }
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}
