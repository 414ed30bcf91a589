/*
 * The panel's thread hands settings to one saving thread through a single slot, next_. A newer
 * hand-over replaces one not yet taken, so quick changes cost one save. stored_ moves on only
 * after a save that worked, which lets finish() tell whether the file is up to date.
 */
#include "panel/settings_writer.h"

#include "platform/kits/screensaver.h"
#include "settings/settings.h"

SettingsWriter::SettingsWriter(BScreenSaver* saver, std::string path) : saver_(saver), path_(std::move(path)) {
    saver_->SaveState(&handed_);
    stored_ = handed_;
    // Started last, since run() reads stored_ and path_ at once.
    thread_ = std::thread([this] { run(); });
}

SettingsWriter::~SettingsWriter() {
    if (thread_.joinable()) finish();
}

void SettingsWriter::sync() {
    BMessage now;
    if (saver_->SaveState(&now) != B_OK || now == handed_) return;
    handed_ = now;
    {
        std::lock_guard<std::mutex> g(mutex_);
        next_ = std::move(now);
        pending_ = true;
    }
    wake_.notify_one();
}

bool SettingsWriter::finish() {
    BMessage now;
    const bool asked = saver_->SaveState(&now) == B_OK;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // A save that failed is tried once more with what the module has.
        if (asked && !(now == stored_)) {
            next_ = now;
            pending_ = true;
        }
        ending_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> g(mutex_);
    return last_ok_ && (!asked || now == stored_);
}

void SettingsWriter::run() {
    std::unique_lock<std::mutex> g(mutex_);
    for (;;) {
        wake_.wait(g, [this] { return pending_ || ending_; });
        // pending_ is tested before ending_ counts, so settings queued by finish() are still
        // written.
        if (!pending_) return;
        BMessage next = std::move(next_);
        pending_ = false;
        // finish() may queue what a save under way has just stored.
        if (next == stored_) continue;
        // Unlocked while saving, so sync() never waits for the disk.
        g.unlock();
        const bool ok = save_settings(path_, next);
        g.lock();
        last_ok_ = ok;
        if (ok) stored_ = std::move(next);
    }
}
