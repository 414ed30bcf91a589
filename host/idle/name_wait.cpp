/*
 * Races a watch on the name against a one-shot timer: an owner seen first cancels the timer, and
 * the timer running out first calls the callback.
 */
#include "host/idle/name_wait.h"

NameWait::NameWait(GDBusConnection* bus, const char* name, unsigned budget_ms, std::function<void()> unclaimed)
    : unclaimed_(std::move(unclaimed)) {
    watch_ = g_bus_watch_name_on_connection(
        bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<NameWait*>(data)->on_owned(); },
        nullptr, this, nullptr);
    timer_ = g_timeout_add(
        budget_ms,
        [](gpointer data) -> gboolean {
            static_cast<NameWait*>(data)->on_budget_end();
            return G_SOURCE_REMOVE;
        },
        this);
}

NameWait::~NameWait() {
    if (timer_) g_source_remove(timer_);
    if (watch_) g_bus_unwatch_name(watch_);
}

void NameWait::on_owned() {
    claimed_ = true;
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
}

void NameWait::on_budget_end() {
    // The source ends itself by returning G_SOURCE_REMOVE, so its id is cleared here; the
    // destructor would otherwise remove a source that is gone.
    timer_ = 0;
    if (!claimed_) unclaimed_();
}
