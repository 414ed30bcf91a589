/*
 * Builds the idle row and keeps three things in step: the settings file, the autostart entry and
 * the running watcher process. User changes arrive through two GTK signals, go to switched or
 * delay_changed, and are followed by show, which looks the watcher up again and repaints the row.
 * settings_ mirrors the file and takes a new value only after a save has succeeded. show sets the
 * same widgets the user does, so showing_ and shown_on_ keep its changes from being taken for the
 * user's.
 */
#include "panel/idle_switch.h"

#include "settings/autostart.h"
#include "platform/gtk/gtk_panel.h"
#include "platform/kits/translation.h"

#include <algorithm>
#include <cstdio>
#include <gtk/gtk.h>

namespace {

// Says `error` in one line on standard error.
void say(const std::string& error) { std::fprintf(stderr, "quindle: %s\n", error.c_str()); }

constexpr const char* kSwitchLabel = N_("Start when idle");
// The note while a watcher started by hand runs.
constexpr const char* kHandStartedNote = N_("A watcher started by hand is running; switching off ends it.");

// The whole minutes nearest to `delay_ms`, within the panel's range.
int minutes_of(unsigned delay_ms) {
    // Adding half a minute before the integer division rounds to the nearest: 90000 ms gives
    // 120000 / 60000 = 2, 89999 ms gives 1. A delay of 10000 ms gives 0, which the clamp lifts to
    // the minimum.
    const int minutes = int((delay_ms + 30000u) / 60000u);
    return std::clamp(minutes, kIdleMinutesMin, kIdleMinutesMax);
}

// Sets the accessible name of `widget`.
void name_for_readers(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

}  // namespace

IdleSwitch::IdleSwitch(GtkPanelWindow& window, std::string settings_file, std::string program)
    : settings_file_(std::move(settings_file)), program_(std::move(program)) {
    settings_ = load_idle_settings(settings_file_);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = gtk_label_new(_(kSwitchLabel));
    switch_ = gtk_switch_new();
    gtk_widget_set_valign(switch_, GTK_ALIGN_CENTER);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), switch_);
    name_for_readers(switch_, _(kSwitchLabel));
    before_ = gtk_label_new(nullptr);
    minutes_ = gtk_spin_button_new_with_range(kIdleMinutesMin, kIdleMinutesMax, 1);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(minutes_), TRUE);
    after_ = gtk_label_new(nullptr);
    // Both texts around the minutes label them for a screen reader.
    gtk_label_set_mnemonic_widget(GTK_LABEL(before_), minutes_);
    gtk_label_set_mnemonic_widget(GTK_LABEL(after_), minutes_);
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), switch_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), before_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), minutes_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), after_, FALSE, FALSE, 0);
    note_ = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(note_), 0);
    gtk_label_set_line_wrap(GTK_LABEL(note_), TRUE);
    // As wide as the module's view above it, however long the text.
    gtk_label_set_max_width_chars(GTK_LABEL(note_), 1);
    // Keeps the gtk_widget_show_all below from revealing the empty note; show alone decides
    // whether it is visible.
    gtk_widget_set_no_show_all(note_, TRUE);
    GtkWidget* idle = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(idle), 6);
    gtk_box_pack_start(GTK_BOX(idle), row, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(idle), note_, FALSE, FALSE, 0);

    // The window's column: the module's views first, the buttons last.
    GtkWidget* column = gtk_bin_get_child(GTK_BIN(window.Widget()));
    gtk_box_pack_start(GTK_BOX(column), idle, FALSE, FALSE, 0);
    // Packing appends at the end of the column; index 1 moves the row straight after the views at
    // index 0.
    gtk_box_reorder_child(GTK_BOX(column), idle, 1);
    gtk_widget_show_all(idle);
    // Tab goes from the module's views to the buttons as it did before the
    // row was there, and on to the row after the last of them.
    GList* children = gtk_container_get_children(GTK_CONTAINER(column));
    GList* chain = nullptr;
    for (GList* c = children; c; c = c->next)
        if (c->data != idle) chain = g_list_append(chain, c->data);
    chain = g_list_append(chain, idle);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(column), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    // Frees the list cells only; the widgets still belong to the column.
    g_list_free(children);

    // Fills the widgets before the handlers are connected, so the first values cause no save.
    show("");
    g_signal_connect(switch_, "notify::active", G_CALLBACK(+[](GObject* widget, GParamSpec*, void* data) {
                         // Only a change from what show() set: GTK may notify of
                         // that one later, once its own change is done.
                         auto* self = static_cast<IdleSwitch*>(data);
                         const bool on = gtk_switch_get_active(GTK_SWITCH(widget));
                         if (!self->showing_ && on != self->shown_on_) self->switched(on);
                     }),
                     this);
    g_signal_connect(minutes_, "value-changed", G_CALLBACK(+[](GtkSpinButton* spin, void* data) {
                         auto* self = static_cast<IdleSwitch*>(data);
                         const int minutes = gtk_spin_button_get_value_as_int(spin);
                         // The plural form must follow the number even when show set it; only the
                         // saving is kept for the user's changes.
                         self->label_minutes(minutes);
                         if (!self->showing_) self->delay_changed(minutes);
                     }),
                     this);
}

void IdleSwitch::label_minutes(int minutes) {
    // TRANSLATORS: "Start when idle [switch] after [4] minutes": {1} is
    // where the minutes' spin button goes.
    const std::string phrase = P_("after {1} minute", "after {1} minutes", minutes);
    // "after {1} minutes" splits into "after " and " minutes", trimmed below because the box
    // already spaces the widgets. A translation without the placeholder gives npos: the whole
    // phrase then goes before the number and nothing after it.
    const std::string::size_type at = phrase.find("{1}");
    const std::string before = phrase.substr(0, at);
    const std::string after = at == std::string::npos ? "" : phrase.substr(at + 3);
    auto trimmed = [](const std::string& s) {
        const auto first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    gtk_label_set_text(GTK_LABEL(before_), trimmed(before).c_str());
    gtk_label_set_text(GTK_LABEL(after_), trimmed(after).c_str());
    // An empty label is hidden, since a visible one would still take up the box's spacing.
    gtk_widget_set_visible(before_, !trimmed(before).empty());
    gtk_widget_set_visible(after_, !trimmed(after).empty());
    // A screen reader says what the eye reads around it.
    name_for_readers(minutes_, trimmed(with_values(phrase, {std::to_string(minutes)})));
}

void IdleSwitch::show(const std::string& error) {
    const RunningWatcher watcher = find_running_watcher();
    // Only a watcher that does not follow the settings and reports a nonzero delay overrides the
    // stored minutes: one running with 300000 ms shows 5 even when the file says 10.
    const bool own_delay = watcher.pid != 0 && !watcher.follows_settings && watcher.delay_ms != 0;
    // Also covers a watcher that follows the settings while the stored switch is off, since the
    // saved setting does not account for it.
    const bool by_hand = watcher.pid != 0 && (!settings_.start_when_idle || !watcher.follows_settings);
    showing_ = true;
    shown_on_ = settings_.start_when_idle || watcher.pid != 0;
    gtk_switch_set_active(GTK_SWITCH(switch_), shown_on_);
    const int minutes = own_delay ? minutes_of(watcher.delay_ms) : settings_.minutes;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(minutes_), minutes);
    // Called directly because value-changed is not emitted when the number stays the same, and no
    // handler is connected yet during construction.
    label_minutes(minutes);
    showing_ = false;

    const std::string note = !error.empty() ? error : by_hand ? _(kHandStartedNote) : "";
    gtk_label_set_text(GTK_LABEL(note_), note.c_str());
    GtkStyleContext* style = gtk_widget_get_style_context(note_);
    if (error.empty()) gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
    else gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    gtk_widget_set_visible(note_, !note.empty());
}

bool IdleSwitch::turn_on(std::string* error) {
    // Noted before anything starts, so that a failed save ends only a watcher this call started,
    // not one that was already running.
    const bool was_running = find_running_watcher().pid != 0;
    if (!write_autostart_entry(program_, error)) return false;
    // The undo steps report here, so that *error keeps the text of the step that failed first.
    std::string ignored;
    if (!start_idle_watcher(program_, error)) {
        remove_autostart_entry(&ignored);
        return false;
    }
    IdleSettings next = settings_;
    next.start_when_idle = true;
    if (!save_idle_settings(settings_file_, next, error)) {
        remove_autostart_entry(&ignored);
        if (!was_running) stop_idle_watcher();
        return false;
    }
    settings_ = next;
    return true;
}

bool IdleSwitch::turn_off(std::string* error) {
    IdleSettings next = settings_;
    next.start_when_idle = false;
    // The setting is saved first, so a failed save leaves the entry and the watcher untouched. If
    // removing the entry fails, settings_ still holds the old values and is written back.
    if (!save_idle_settings(settings_file_, next, error)) return false;
    if (!remove_autostart_entry(error)) {
        std::string ignored;
        save_idle_settings(settings_file_, settings_, &ignored);
        return false;
    }
    settings_ = next;
    if (!stop_idle_watcher()) {
        *error = _("the running quindle --idle did not end");
        return false;
    }
    return true;
}

// Calls show after success and failure alike: it derives the switch from the stored setting and
// the watcher, so an undone change flips back without code of its own here. ok_ is never set back
// to true, so one failure decides the panel's exit status.
void IdleSwitch::switched(bool on) {
    std::string error;
    if (!(on ? turn_on(&error) : turn_off(&error))) {
        say(error);
        ok_ = false;
    }
    show(error);
}

void IdleSwitch::delay_changed(int minutes) {
    if (minutes == settings_.minutes) return;
    IdleSettings next = settings_;
    next.minutes = minutes;
    std::string error;
    if (save_idle_settings(settings_file_, next, &error)) {
        settings_ = next;
        // A watcher with a delay of its own is replaced by one that
        // follows the stored delay.
        const RunningWatcher watcher = find_running_watcher();
        // The order in the condition matters: a new watcher is started only once the old one has
        // ended. stop_idle_watcher gives no text, so an empty `error` gets one below.
        if (watcher.pid != 0 && !watcher.follows_settings &&
            (!stop_idle_watcher() || !start_idle_watcher(program_, &error))) {
            if (error.empty()) error = _("the running quindle --idle did not end");
        }
    }
    if (!error.empty()) {
        say(error);
        ok_ = false;
    }
    // After a failed save settings_ still holds the old minutes, so the spin button returns to
    // them unless a watcher has a delay of its own.
    show(error);
}
