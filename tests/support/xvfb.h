// Test support: a private X server (Xvfb with Mesa's software GL, or a
// nested one such as Xephyr) that lives as long as the object, so that a
// test owns its whole screen.
#ifndef QUINDLE_TESTS_XVFB_H
#define QUINDLE_TESTS_XVFB_H

#include <string>
#include <vector>
#include <sys/types.h>

struct _XDisplay;

// Keeps a connection to a server that was killed, unclosed, for the rest
// of the program: closing it would end the program (Xlib's fatal I/O
// error), and a leak check at exit must not report what was left on
// purpose.
void abandon_connection(_XDisplay* display);

// The display numbers test servers may take: `*count` numbers from
// `*first` ($QUINDLE_TEST_DISPLAYS, else 100-399).
void test_display_numbers(int* first, int* count);

class PrivateXServer {
public:
    // Starts Xvfb on a free display number with one screen of the given size
    // and the extra arguments (for example {"-extension", "GLX"}); waits
    // until it accepts connections.  ok() tells whether it did.
    explicit PrivateXServer(int width = 1024, int height = 768,
                            std::vector<std::string> extra = {});
    // Starts another X server `program` (Xephyr, for example) the same way:
    // on a free display number of the same range, with `args` after the
    // display name, and with $DISPLAY set to `host` (where a nested server
    // shows its screens).
    PrivateXServer(const std::string& program, std::vector<std::string> args, const std::string& host);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool ok() const { return pid_ > 0 && !name_.empty(); }
    // The display name, ":N".
    const std::string& name() const { return name_; }
    // Ends the server at once (SIGKILL), as a crash of the X server would.
    void kill_now();
    // Stops the server (SIGSTOP): its clients block on their next request
    // that needs an answer, as with a hung server.  resume() goes on.
    void freeze();
    void resume();

private:
    // Runs `program` :N `args` on the first free N that it accepts.
    void start(const std::string& program, const std::vector<std::string>& args, const std::string& host);

    pid_t pid_ = -1;
    bool frozen_ = false;
    std::string name_;
};

#endif
