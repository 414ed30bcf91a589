#include "panel/config_panel.h"

#include "panel/settings_writer.h"

#include "settings/settings.h"
#include "platform/gtk/gtk_panel.h"
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"
#include "platform/kits/text.h"
#include "platform/kits/view.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPanelTitle = "Quindle settings";
constexpr const char* kCloseLabel = "Close";
// The host view the module's panel goes into: 320 x 160 pixels.
constexpr BRect kPanelFrame(0, 0, 319, 159);

}  // namespace

int run_config_panel(BScreenSaver* saver, const std::string& settings_path) {
    // The signals that end the show end the panel too, between two saves,
    // never in the middle of one.
    GtkPanelSignals signals({SIGTERM, SIGINT, SIGHUP});
    if (!gtk_panel_open()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "quindle: cannot open the display \"%s\" ($DISPLAY) for the settings panel\n",
                     printable(display ? display : "").c_str());
        return 1;
    }
    SettingsWriter writer(saver, settings_path);
    GtkPanelWindow window(kPanelFrame, kPanelTitle);
    BView* panel = new BView(kPanelFrame, "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    window.AddChild(panel);
    saver->StartConfig(panel);
    window.AddCloseButton(kCloseLabel);
    window.SetMessageHook([&writer](const BMessage&) { writer.sync(); });
    signals.CloseOnSignal(&window);
    window.Show();
    window.Run();
    bool saved = writer.finish();
    signals.CloseOnSignal(nullptr);
    saver->StopConfig();
    return saved ? 0 : 1;
}

int quindle_config_panel(BScreenSaver* saver, const char* settings_path) {
    return run_config_panel(saver, settings_path);
}
