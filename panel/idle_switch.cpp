#include "panel/idle_switch.h"

#include "host/idle/autostart.h"
#include "platform/gtk/gtk_panel.h"
#include "platform/kits/translation.h"

#include <cstdio>
#include <gtk/gtk.h>

namespace {

// Says `error` in one line on standard error.
void say(const std::string& error) { std::fprintf(stderr, "quindle: %s\n", error.c_str()); }

}  // namespace

IdleSwitch::IdleSwitch(GtkPanelWindow& window, std::string settings_file, std::string program)
    : settings_file_(std::move(settings_file)), program_(std::move(program)) {
    settings_ = load_idle_settings(settings_file_);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(row), 6);
    GtkWidget* label = gtk_label_new(_(kSwitchLabel));
    switch_ = gtk_switch_new();
    gtk_switch_set_active(GTK_SWITCH(switch_), settings_.start_when_idle);
    gtk_widget_set_valign(switch_, GTK_ALIGN_CENTER);
    atk_object_set_name(gtk_widget_get_accessible(switch_), _(kSwitchLabel));
    // TRANSLATORS: "Start when idle [switch] after [4] minutes".
    GtkWidget* after = gtk_label_new(_("after"));
    minutes_ = gtk_spin_button_new_with_range(kIdleMinutesMin, kIdleMinutesMax, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(minutes_), settings_.minutes);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(minutes_), TRUE);
    GtkWidget* unit = gtk_label_new(_("minutes"));
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), switch_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), after, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), minutes_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), unit, FALSE, FALSE, 0);

    // The window's column: the module's views first, the buttons last.
    GtkWidget* column = gtk_bin_get_child(GTK_BIN(window.Widget()));
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(column), row, 1);
    gtk_widget_show_all(row);
    // Tab goes from the module's views to the buttons as it did before the
    // row was there, and on to the row after the last of them.
    GList* children = gtk_container_get_children(GTK_CONTAINER(column));
    GList* chain = nullptr;
    for (GList* c = children; c; c = c->next)
        if (c->data != row) chain = g_list_append(chain, c->data);
    chain = g_list_append(chain, row);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(column), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    g_list_free(children);

    g_signal_connect(switch_, "notify::active", G_CALLBACK(+[](GObject* widget, GParamSpec*, void* self) {
                         static_cast<IdleSwitch*>(self)->switched(gtk_switch_get_active(GTK_SWITCH(widget)));
                     }),
                     this);
    g_signal_connect(minutes_, "value-changed", G_CALLBACK(+[](GtkSpinButton* spin, void* self) {
                         static_cast<IdleSwitch*>(self)->delay_changed(gtk_spin_button_get_value_as_int(spin));
                     }),
                     this);
}

void IdleSwitch::save() {
    if (!save_idle_settings(settings_file_, settings_)) ok_ = false;
}

void IdleSwitch::switched(bool on) {
    if (on == settings_.start_when_idle) return;
    settings_.start_when_idle = on;
    save();
    std::string error;
    if (on) {
        if (!write_autostart_entry(program_, &error) || !start_idle_watcher(program_, &error)) {
            say(error);
            ok_ = false;
        }
    } else {
        if (!remove_autostart_entry(&error)) {
            say(error);
            ok_ = false;
        }
        if (!stop_idle_watcher()) {
            say("the running quindle --idle did not end");
            ok_ = false;
        }
    }
}

void IdleSwitch::delay_changed(int minutes) {
    if (minutes == settings_.minutes) return;
    settings_.minutes = minutes;
    save();
}
