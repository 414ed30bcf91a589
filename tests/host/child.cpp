#include "child.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The whole content of a file, "" when it cannot be read.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh temporary file name for one of the child's output streams.
std::string temp_path() {
    char templ[] = "/tmp/quindle-child-XXXXXX";
    int fd = mkstemp(templ);
    if (fd >= 0) close(fd);
    return templ;
}

}  // namespace

std::string quindle_program() { return QUINDLE_PROGRAM; }
std::string quindle_module_file() { return QUINDLE_MODULE_FILE; }

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env)
    : out_path_(temp_path()), err_path_(temp_path()) {
    pid_ = fork();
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
    _exit(127);
}

Child::~Child() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
}

bool Child::wait(std::chrono::milliseconds timeout) {
    if (!running()) return ended_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            exited_ = WIFEXITED(st);
            status_ = exited_ ? WEXITSTATUS(st) : -1;
            signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
            return true;
        }
        if (r < 0 || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::chrono::milliseconds Child::signal_and_wait(int sig, std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    kill(pid_, sig);
    if (!wait(timeout)) return timeout + std::chrono::milliseconds(1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

std::string Child::out() const { return read_file(out_path_); }
std::string Child::err() const { return read_file(err_path_); }
