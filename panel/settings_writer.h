// Keeps the module's settings file in step with the module while its panel
// is open.  The saves run on a thread of their own: a save waits for any
// other save into the same folder (up to a second), and the panel's window
// must go on answering meanwhile.
#ifndef QUINDLE_PANEL_SETTINGS_WRITER_H
#define QUINDLE_PANEL_SETTINGS_WRITER_H

#include "platform/kits/message.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class BScreenSaver;

class SettingsWriter {
public:
    // Writes `saver`'s settings to the file `path`.  What the module holds
    // now is what was read: nothing is written until it changes, so a file
    // the module could not read stays as it is.
    SettingsWriter(BScreenSaver* saver, std::string path);
    // finish(), when it has not run.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // On the thread that runs the module's panel: asks the module for its
    // settings and, when they changed since the last ones handed over,
    // hands them to the saving thread; returns at once.
    void sync();
    // Hands over the module's settings as they are now, waits until the
    // saving thread has written them and ends it.  True when the file holds
    // them (nothing needed writing, or the last save worked).
    bool finish();

private:
    // The saving thread: writes the newest settings handed over until
    // finish() asks it to end.
    void run();

    BScreenSaver* saver_;
    const std::string path_;
    BMessage handed_;  // the panel's thread only: the last settings handed over

    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;  // next_ holds settings to write
    BMessage next_;
    bool ending_ = false;
    BMessage stored_;  // what the file holds as far as we know
    bool last_ok_ = true;
    std::thread thread_;
};

#endif
