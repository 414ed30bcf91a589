// The GTK 3 back end of the interface kit: a panel window that shows its
// views as GTK widgets laid out by their frames in GtkFixed containers.
// Every widget takes at least its frame's size, more when its content
// needs it (a large font): then the views below it move down by as much,
// and the window, which cannot be made smaller than its content, grows.
//   BStringView -> GtkLabel
//   BSlider     -> its label above a horizontal GtkScale with the limit
//                  labels at the two ends and the hash marks below the bar
//   other views -> a GtkFixed filled with the view's colour
// Everything here runs on the thread that called gtk_panel_open: that is
// the panel window's thread, on which views receive their messages.
#ifndef QUINDLE_PLATFORM_GTK_GTK_PANEL_H
#define QUINDLE_PLATFORM_GTK_GTK_PANEL_H

#include "platform/kits/controls.h"
#include "platform/kits/window.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

typedef struct _GtkWidget GtkWidget;

// Opens GTK on the display in $DISPLAY (once per process) and takes the
// panel colours from the desktop theme.  The windows get `app_id` as their
// Wayland app id and X11 WM_CLASS instance, and `window_class` as their
// WM_CLASS class (null: GTK's own).  False when there is no display.
bool gtk_panel_open(const char* app_id = nullptr, const char* window_class = nullptr);

class GtkPanelWindow;

// Signals taken as events of the panel's main loop while it lives: each of
// them is handled between two events of the loop -- a handler that is
// running, a save say, finishes first -- instead of by its default action,
// and closes the window given to CloseOnSignal.  Make it while the signals
// are still blocked and before gtk_panel_open: it takes them over, then
// unblocks them in the calling thread, so that the threads GTK starts and
// the programs they run get them unblocked.  A signal that cannot be taken
// over keeps its default action.
class GtkPanelSignals {
public:
    explicit GtkPanelSignals(std::initializer_list<int> signals);
    // The signals go back to their default action.
    ~GtkPanelSignals();
    GtkPanelSignals(const GtkPanelSignals&) = delete;
    GtkPanelSignals& operator=(const GtkPanelSignals&) = delete;

    // The window that a signal closes (null: none); one that came already
    // closes it at once.
    void CloseOnSignal(GtkPanelWindow* window);
    // The first signal that came, 0 if none did.
    int Received() const { return received_; }

private:
    // A signal arrived (on the main loop).
    void on_signal(int sig);

    struct Source;
    std::vector<std::unique_ptr<Source>> sources_;
    GtkPanelWindow* window_ = nullptr;
    int received_ = 0;
};

// The widgets that show one slider.
struct GtkSliderParts {
    GtkWidget* box;        // the slider's peer: label row above the bar row
    GtkWidget* label;      // the slider's label
    GtkWidget* min_label;  // the limit label at the minimum (left) end
    GtkWidget* scale;      // the bar
    GtkWidget* max_label;  // the limit label at the maximum (right) end
};

// Owned by its creator, who deletes it after Run returns; Close ends the
// panel (BLooper::Quit would delete it at once).
class GtkPanelWindow : public BWindow {
public:
    // A panel whose content area is `frame` (its width and height; the
    // position is left to the window manager).  gtk_panel_open must have
    // succeeded.  The window starts hidden.
    GtkPanelWindow(BRect frame, const char* title);
    // Deletes the views, then the GTK window.
    ~GtkPanelWindow() override;

    void Show() override;
    void Hide() override;

    // Adds a button with `label` under the views that closes the window;
    // an underscore in the label marks its mnemonic ("_Close": Alt+C).
    void AddCloseButton(const char* label);
    // Adds a toggle button with `label` (mnemonic as above) at the start of
    // the button row, after the close button in the keyboard's Tab order;
    // `toggled` gets its new state whenever the user presses it.
    GtkWidget* AddToggleButton(const char* label, std::function<void(bool)> toggled);
    // Sets a toggle button's state without calling its `toggled`.
    void SetToggleActive(GtkWidget* button, bool active);
    // The window's icon: `table` holds pictures as a window's _NET_WM_ICON
    // does (width, height, then width x height 0xAARRGGBB pixels, not
    // premultiplied, each picture after the other), `count` words in all.
    void SetIcon(const uint32* table, size_t count);
    // Called after every message that a control delivered to its target on
    // the user's behalf.
    void SetMessageHook(std::function<void(const BMessage&)> hook) { message_hook_ = std::move(hook); }

    // Runs the GTK main loop until the window is closed: by the window
    // manager, Escape, Ctrl+W, Ctrl+Q, the close button or Close().
    void Run();
    // Handles the pending GTK events without waiting; false once closed.
    bool RunPending();
    void Close();
    bool IsClosed() const { return closed_; }

    GtkWidget* Widget() const { return window_; }
    // The widget that shows `view` in this window, or null.
    GtkWidget* WidgetOf(const BView* view) const;
    // The widgets of a slider shown by this window, or null.
    const GtkSliderParts* SliderParts(const BSlider* slider) const;

protected:
    void ViewAttached(BView* view) override;
    void ViewDetached(BView* view) override;
    void ViewChanged(BView* view) override;

private:
    struct SliderPeer;
    // Makes the widget for `view`, notes it in widgets_ and returns it.
    GtkWidget* make_widget(BView* view);
    // Places the widget of `view` by its frame inside its parent's widget,
    // pushed down by what the views above it grew.
    void place(BView* view);
    // How much taller than its frame the widget of `view` must be for its
    // content (0 when the frame is enough).
    int growth(BView* view) const;
    // How far the views above `view` push it down (as relayout found).
    int push_down(const BView* view) const;
    // Places every view again (texts or the font changed).
    void relayout();
    // Copies a control's texts, range, marks and value into its widgets.
    void update_control(BView* view);
    // A slider's bar was moved by the user.
    static void on_scale_changed(GtkWidget* scale, void* data);

    GtkWidget* window_ = nullptr;
    GtkWidget* root_ = nullptr;     // GtkFixed holding the top-level views
    GtkWidget* buttons_ = nullptr;  // box for the close button
    bool closed_ = false;
    std::function<void(const BMessage&)> message_hook_;
    std::unordered_map<const BView*, GtkWidget*> widgets_;  // one reference each
    struct Toggle;
    std::vector<std::unique_ptr<Toggle>> toggles_;
    std::unordered_map<const BView*, std::unique_ptr<SliderPeer>> sliders_;
    std::unordered_map<const BView*, int> pushes_;
    unsigned relayout_source_ = 0;  // a pending relayout after a style change
};

#endif
