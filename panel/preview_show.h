// The settings panel's preview: the show run as a program of its own in a
// window (the program that loaded the panel, --window at a given speed),
// watched from the panel's main loop, and ended with the panel.
#ifndef QUINDLE_PANEL_PREVIEW_SHOW_H
#define QUINDLE_PANEL_PREVIEW_SHOW_H

#include <functional>
#include <string>
#include <sys/types.h>

class PreviewShow {
public:
    // `program` is the quindle program to run; `ended` is called on the
    // main loop when the show ended by itself (its window closed).
    PreviewShow(std::string program, std::function<void()> ended);
    // Ends a running show (see Stop).
    ~PreviewShow();
    PreviewShow(const PreviewShow&) = delete;
    PreviewShow& operator=(const PreviewShow&) = delete;

    // Starts the show at speed `rots` in place of a running one; false with
    // *error set to one line when it cannot be started.
    bool Start(int rots, std::string* error);
    // Ends the show, if one runs, and waits until it has gone: SIGTERM
    // (the show ends within a tenth of a second), SIGKILL should it still
    // run two seconds later.
    void Stop();
    bool Running() const { return pid_ > 0; }
    // The speed the running show was started at.
    int Rots() const { return rots_; }

    // The program's own file, as the kernel names it ("" when unknown).
    static std::string OwnProgram();

private:
    // The show ended by itself (the main loop's child watch reaped it).
    void on_exit();

    std::string program_;
    std::function<void()> ended_;
    pid_t pid_ = -1;
    unsigned watch_ = 0;  // the child watch's source on the main loop
    int rots_ = 0;
};

#endif
