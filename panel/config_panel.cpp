#include "panel/config_panel.h"

#include "settings/idle_settings.h"
#include "panel/idle_switch.h"
#include "settings/rots_setting.h"
#include "panel/panel_preview.h"
#include "panel/settings_writer.h"
#include "quindle_icon.h"
#include "settings/settings.h"
#include "platform/gtk/gtk_panel.h"
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "platform/kits/view.h"

#include <climits>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr const char* kPanelTitle = N_("Quindle settings");
// The panel's own app id and window class, those of its desktop entry
// (quindle-settings.desktop), so that docks and window rules tell it from
// the show (quindle).
constexpr const char* kPanelAppId = "quindle-settings";
constexpr const char* kPanelWindowClass = "Quindle-settings";
constexpr const char* kCloseLabel = N_("_Close");
// The host view the module's panel goes into: 320 x 160 pixels.
constexpr BRect kPanelFrame(0, 0, 319, 159);

// The running program's absolute path (the autostart entry runs it).
std::string running_program() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// The speed the module holds now (its default when it holds none).
int32 current_rots(BScreenSaver* saver) {
    BMessage now;
    int32 rots = rots_setting::kDefault;
    if (saver->SaveState(&now) == B_OK) now.FindInt32(rots_setting::kName, &rots);
    return rots_setting::clamp(rots);
}

}  // namespace

int run_config_panel(BScreenSaver* saver, const std::string& settings_path) {
    // The signals that end the show end the panel too, between two saves,
    // never in the middle of one.
    GtkPanelSignals signals({SIGTERM, SIGINT, SIGHUP});
    if (!gtk_panel_open(kPanelAppId, kPanelWindowClass)) {
        // The program chose the back end (GDK_BACKEND) from the session.
        const char* backend = std::getenv("GDK_BACKEND");
        const bool wayland = backend && std::string(backend) == "wayland";
        const char* display = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
        std::fprintf(stderr, "quindle: %s\n",
                     with_values(wayland ? _("cannot open the display \"{1}\" ($WAYLAND_DISPLAY) for the settings panel")
                                         : _("cannot open the display \"{1}\" ($DISPLAY) for the settings panel"),
                                 {printable(display ? display : "")})
                         .c_str());
        return 1;
    }
    SettingsWriter writer(saver, settings_path);
    GtkPanelWindow window(kPanelFrame, _(kPanelTitle));
    BView* panel = new BView(kPanelFrame, "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    window.AddChild(panel);
    saver->StartConfig(panel);
    window.SetIcon(kQuindleIcon, sizeof(kQuindleIcon) / sizeof(kQuindleIcon[0]));
    IdleSwitch idle(window, idle_settings_path(settings_path), running_program());
    window.AddCloseButton(_(kCloseLabel));
    PanelPreview preview(window, current_rots(saver));
    window.SetMessageHook([&writer, &preview, saver](const BMessage&) {
        writer.sync();
        preview.SetRots(current_rots(saver));
    });
    signals.CloseOnSignal(&window);
    window.Show();
    window.Run();
    bool saved = writer.finish();
    signals.CloseOnSignal(nullptr);
    saver->StopConfig();
    return saved && idle.ok() ? 0 : 1;
}

int quindle_config_panel(BScreenSaver* saver, const char* settings_path) {
    return run_config_panel(saver, settings_path);
}
