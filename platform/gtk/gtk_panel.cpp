#include "platform/gtk/gtk_panel.h"

#include "platform/kits/message.h"

#include <gdk/gdkkeysyms.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <pthread.h>
#include <vector>

namespace {

// Theme colours that feed ui_color, one row per colour.
struct ThemeColor {
    color_which which;
    const char* theme_name;
};
constexpr ThemeColor kThemeColors[] = {
    {B_PANEL_BACKGROUND_COLOR, "theme_bg_color"},
};
static_assert(sizeof(kThemeColors) / sizeof(kThemeColors[0]) == 1, "one row per color_which");

// A colour channel from GDK's 0..1 to 0..255.
uint8 channel(double v) { return uint8(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); }

// Reads the theme's colours into ui_color.
void take_theme_colors() {
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkStyleContext* style = gtk_widget_get_style_context(probe);
    for (const ThemeColor& c : kThemeColors) {
        GdkRGBA rgba;
        if (gtk_style_context_lookup_color(style, c.theme_name, &rgba))
            set_ui_color(c.which, rgb_color{channel(rgba.red), channel(rgba.green), channel(rgba.blue), 255});
    }
    gtk_widget_destroy(probe);
}

// Paints a plain view's colour under its children.
gboolean draw_view_color(GtkWidget* widget, cairo_t* cr, void* data) {
    const BView* view = static_cast<const BView*>(data);
    rgb_color c = view->ViewColor();
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return FALSE;
}

// Spacing as GNOME's human interface guidelines have it: 12 pixels between
// the window's edge and its content and between the content and the row
// of buttons, 6 between two buttons.
constexpr int kWindowMargin = 12;
constexpr int kButtonSpacing = 6;

// Whether `key` closes the panel: Escape, Ctrl+W or Ctrl+Q (any other
// modifier but Shift and the locks makes it another key).
bool closes_panel(const GdkEventKey* key) {
    const guint mods = key->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
    if (key->keyval == GDK_KEY_Escape) return mods == 0;
    const guint k = gdk_keyval_to_lower(key->keyval);
    return mods == GDK_CONTROL_MASK && (k == GDK_KEY_w || k == GDK_KEY_q);
}

// A frame's size in pixels: its right and bottom edges are inclusive.
int pixels(float extent) { return int(std::lround(extent)) + 1; }

}  // namespace

bool gtk_panel_open(const char* app_id, const char* window_class) {
    static int opened = -1;
    if (opened < 0) {
        // The Wayland app id and the X11 WM_CLASS, which desktop entries
        // name: the name before GTK takes its own, the class after GTK's
        // start, which sets one of its own from the name (replacing one set
        // before it without freeing it).
        if (app_id) g_set_prgname(app_id);
        gtk_disable_setlocale();  // keep the C locale the rest of the program uses
        opened = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        if (opened && window_class) gdk_set_program_class(window_class);
        if (opened) take_theme_colors();
    }
    return opened == 1;
}

// One signal's source on the main loop.
struct GtkPanelSignals::Source {
    GtkPanelSignals* owner;
    int sig;
    unsigned id = 0;
};

GtkPanelSignals::GtkPanelSignals(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) {
        auto source = std::make_unique<Source>(Source{this, sig});
        // Above the default priority of the X events: a queue of events
        // ends with the one being handled.
        source->id = g_unix_signal_add_full(
            G_PRIORITY_HIGH, sig,
            +[](void* data) -> gboolean {
                auto* s = static_cast<Source*>(data);
                s->owner->on_signal(s->sig);
                return G_SOURCE_CONTINUE;
            },
            source.get(), nullptr);
        // One that cannot be taken over keeps its default action.
        sigaddset(&set, sig);
        if (source->id != 0) sources_.push_back(std::move(source));
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

GtkPanelSignals::~GtkPanelSignals() {
    for (const auto& source : sources_) g_source_remove(source->id);
}

void GtkPanelSignals::CloseOnSignal(GtkPanelWindow* window) {
    window_ = window;
    if (window_ && received_) window_->Close();
}

void GtkPanelSignals::on_signal(int sig) {
    if (!received_) received_ = sig;
    if (window_) window_->Close();
}

struct GtkPanelWindow::Toggle {
    GtkWidget* button = nullptr;
    std::function<void(bool)> toggled;
    bool updating = false;  // the program, not the user, is setting it
};

struct GtkPanelWindow::SliderPeer {
    GtkSliderParts parts{};
    BSlider* slider = nullptr;
    GtkPanelWindow* window = nullptr;
    bool updating = false;  // the program, not the user, is moving the bar
};

GtkPanelWindow::GtkPanelWindow(BRect frame, const char* title) : BWindow(frame, title) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), Title());
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, kWindowMargin);
    gtk_container_set_border_width(GTK_CONTAINER(column_), kWindowMargin);
    // The views, with what goes beside them on their right.
    beside_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kWindowMargin);
    root_ = gtk_fixed_new();
    gtk_widget_set_size_request(root_, pixels(frame.Width()), pixels(frame.Height()));
    gtk_widget_set_valign(root_, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(beside_), root_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column_), beside_, FALSE, FALSE, 0);
    buttons_ = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons_), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons_), kButtonSpacing);
    gtk_box_pack_start(GTK_BOX(column_), buttons_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column_);

    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, void* self) -> gboolean {
                         static_cast<GtkPanelWindow*>(self)->Close();
                         return TRUE;
                     }),
                     this);
    // A new font or theme changes what the texts need: once every widget
    // has its new style, lay out again.
    g_signal_connect_swapped(window_, "style-updated", G_CALLBACK(+[](void* data) {
                                 auto* self = static_cast<GtkPanelWindow*>(data);
                                 if (self->relayout_source_) return;
                                 self->relayout_source_ = g_idle_add(
                                     +[](void* idle_data) -> gboolean {
                                         auto* idle_self = static_cast<GtkPanelWindow*>(idle_data);
                                         idle_self->relayout_source_ = 0;
                                         idle_self->relayout();
                                         return G_SOURCE_REMOVE;
                                     },
                                     self);
                             }),
                             this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, void* self) -> gboolean {
                         if (!closes_panel(key)) return FALSE;
                         static_cast<GtkPanelWindow*>(self)->Close();
                         return TRUE;
                     }),
                     this);
}

GtkPanelWindow::~GtkPanelWindow() {
    if (relayout_source_) g_source_remove(relayout_source_);
    // The views go while this back end can still take their widgets away.
    while (CountChildren() > 0) {
        BView* view = ChildAt(0);
        RemoveChild(view);
        delete view;
    }
    gtk_widget_destroy(window_);
    g_object_unref(window_);
}

void GtkPanelWindow::Show() {
    BWindow::Show();
    gtk_widget_show_all(window_);
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(buttons_));
    if (!buttons) gtk_widget_hide(buttons_);
    g_list_free(buttons);
    gtk_window_present(GTK_WINDOW(window_));
    // Keyboard focus goes to a navigable slider.
    for (auto& [view, peer] : sliders_)
        if (view->Flags() & B_NAVIGABLE) {
            gtk_widget_grab_focus(peer->parts.scale);
            break;
        }
}

void GtkPanelWindow::Hide() {
    BWindow::Hide();
    gtk_widget_hide(window_);
}

void GtkPanelWindow::AddBesideViews(GtkWidget* widget) {
    gtk_widget_set_valign(widget, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(beside_), widget, FALSE, FALSE, 0);
    if (!IsHidden()) gtk_widget_show_all(widget);
}

void GtkPanelWindow::AddCloseButton(const char* label) {
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](void* self) {
                                 static_cast<GtkPanelWindow*>(self)->Close();
                             }),
                             this);
    gtk_container_add(GTK_CONTAINER(buttons_), button);
    if (!IsHidden()) gtk_widget_show_all(buttons_);
}

GtkWidget* GtkPanelWindow::AddToggleButton(const char* label, std::function<void(bool)> toggled) {
    auto toggle = std::make_unique<Toggle>();
    toggle->button = gtk_toggle_button_new_with_mnemonic(label);
    toggle->toggled = std::move(toggled);
    g_signal_connect(toggle->button, "toggled", G_CALLBACK(+[](GtkToggleButton* button, void* data) {
                         auto* t = static_cast<Toggle*>(data);
                         if (!t->updating && t->toggled) t->toggled(gtk_toggle_button_get_active(button));
                     }),
                     toggle.get());
    gtk_container_add(GTK_CONTAINER(buttons_), toggle->button);
    gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(buttons_), toggle->button, TRUE);
    // Tab goes from the views to the buttons at the end of the row first,
    // then to those at its start.
    GList* ends = nullptr;
    GList* starts = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(buttons_));
    for (GList* c = children; c; c = c->next) {
        GtkWidget* child = static_cast<GtkWidget*>(c->data);
        if (gtk_button_box_get_child_secondary(GTK_BUTTON_BOX(buttons_), child))
            starts = g_list_append(starts, child);
        else
            ends = g_list_append(ends, child);
    }
    g_list_free(children);
    GList* chain = g_list_concat(ends, starts);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(buttons_), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    if (!IsHidden()) gtk_widget_show_all(buttons_);
    GtkWidget* button = toggle->button;
    toggles_.push_back(std::move(toggle));
    return button;
}

void GtkPanelWindow::SetToggleActive(GtkWidget* button, bool active) {
    for (auto& t : toggles_)
        if (t->button == button) {
            t->updating = true;
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), active);
            t->updating = false;
        }
}

void GtkPanelWindow::SetIcon(const uint32* table, size_t count) {
    GList* pictures = nullptr;
    for (size_t at = 0; at + 2 <= count;) {
        const int width = int(table[at]), height = int(table[at + 1]);
        if (width <= 0 || height <= 0 || at + 2 + size_t(width) * size_t(height) > count) break;
        GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
        guchar* row = gdk_pixbuf_get_pixels(picture);
        const int stride = gdk_pixbuf_get_rowstride(picture);
        const uint32* argb = table + at + 2;
        for (int y = 0; y < height; ++y, row += stride)
            for (int x = 0; x < width; ++x) {
                const uint32 p = argb[size_t(y) * size_t(width) + size_t(x)];
                guchar* out = row + 4 * x;
                out[0] = guchar(p >> 16);
                out[1] = guchar(p >> 8);
                out[2] = guchar(p);
                out[3] = guchar(p >> 24);
            }
        pictures = g_list_append(pictures, picture);
        at += 2 + size_t(width) * size_t(height);
    }
    gtk_window_set_icon_list(GTK_WINDOW(window_), pictures);
    g_list_free_full(pictures, g_object_unref);
}

void GtkPanelWindow::Run() {
    while (!closed_) gtk_main_iteration_do(TRUE);
}

bool GtkPanelWindow::RunPending() {
    while (!closed_ && gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return !closed_;
}

void GtkPanelWindow::Close() {
    if (closed_) return;
    closed_ = true;
    Hide();
}

const GtkSliderParts* GtkPanelWindow::SliderParts(const BSlider* slider) const {
    auto it = sliders_.find(slider);
    return it == sliders_.end() ? nullptr : &it->second->parts;
}

GtkWidget* GtkPanelWindow::make_widget(BView* view) {
    GtkWidget* widget;
    if (auto* slider = dynamic_cast<BSlider*>(view)) {
        auto peer = std::make_unique<SliderPeer>();
        peer->slider = slider;
        peer->window = this;
        GtkSliderParts& p = peer->parts;
        p.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        p.label = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(p.label), 0);
        GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        p.min_label = gtk_label_new(nullptr);
        p.max_label = gtk_label_new(nullptr);
        p.scale = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, nullptr);
        gtk_scale_set_draw_value(GTK_SCALE(p.scale), FALSE);
        gtk_scale_set_digits(GTK_SCALE(p.scale), 0);
        gtk_range_set_round_digits(GTK_RANGE(p.scale), 0);
        gtk_widget_set_hexpand(p.scale, TRUE);
        gtk_box_pack_start(GTK_BOX(bar), p.min_label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(bar), p.scale, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(bar), p.max_label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(p.box), p.label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(p.box), bar, TRUE, TRUE, 0);
        // The label names the bar for a screen reader.
        gtk_label_set_mnemonic_widget(GTK_LABEL(p.label), p.scale);
        g_signal_connect(p.scale, "value-changed", G_CALLBACK(on_scale_changed), peer.get());
        widget = p.box;
        sliders_[view] = std::move(peer);
    } else if (dynamic_cast<BStringView*>(view)) {
        widget = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(widget), 0);
    } else {
        widget = gtk_fixed_new();
        g_signal_connect(widget, "draw", G_CALLBACK(draw_view_color), view);
    }
    g_object_ref_sink(widget);  // kept until the view is detached
    widgets_[view] = widget;
    return widget;
}

GtkWidget* GtkPanelWindow::WidgetOf(const BView* view) const {
    auto it = widgets_.find(view);
    return it == widgets_.end() ? nullptr : it->second;
}

void GtkPanelWindow::place(BView* view) {
    GtkWidget* widget = WidgetOf(view);
    // The nearest enclosing plain view holds the widget; the frames of the
    // views in between add up.
    float x = view->Frame().left, y = view->Frame().top + float(push_down(view));
    GtkWidget* holder = root_;
    for (BView* p = view->Parent(); p; p = p->Parent()) {
        GtkWidget* shown = WidgetOf(p);
        if (shown && GTK_IS_FIXED(shown)) {
            holder = shown;
            break;
        }
        x += p->Frame().left;
        y += p->Frame().top;
    }
    // At least the frame's size; a widget whose content needs more (a
    // larger font) takes its own minimum, which GtkFixed gives it.
    gtk_widget_set_size_request(widget, pixels(view->Frame().Width()), pixels(view->Frame().Height()));
    GtkWidget* current = gtk_widget_get_parent(widget);
    if (current == holder)
        gtk_fixed_move(GTK_FIXED(holder), widget, int(std::lround(x)), int(std::lround(y)));
    else
        gtk_fixed_put(GTK_FIXED(holder), widget, int(std::lround(x)), int(std::lround(y)));
}

int GtkPanelWindow::growth(BView* view) const {
    GtkWidget* widget = WidgetOf(view);
    if (!widget) return 0;
    int width = 0, height = 0;
    gtk_widget_get_preferred_width(widget, &width, nullptr);
    gtk_widget_get_preferred_height_for_width(widget, width, &height, nullptr);
    return std::max(0, height - pixels(view->Frame().Height()));
}

int GtkPanelWindow::push_down(const BView* view) const {
    auto it = pushes_.find(view);
    return it == pushes_.end() ? 0 : it->second;
}

void GtkPanelWindow::relayout() {
    // Sibling by sibling, top down: the views wholly above a view push it
    // down by as much as they were pushed themselves and grew, so the gaps
    // between rows stay as the frames have them.
    std::vector<std::vector<BView*>> groups(1);
    for (int32 i = 0; i < CountChildren(); ++i) groups[0].push_back(ChildAt(i));
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<BView*> views = groups[g];
        std::stable_sort(views.begin(), views.end(),
                         [](const BView* a, const BView* b) { return a->Frame().top < b->Frame().top; });
        for (size_t i = 0; i < views.size(); ++i) {
            int push = 0;
            for (size_t k = 0; k < i; ++k)
                if (WidgetOf(views[k]) && views[k]->Frame().bottom <= views[i]->Frame().top)
                    push = std::max(push, pushes_[views[k]] + growth(views[k]));
            pushes_[views[i]] = push;
            if (WidgetOf(views[i])) place(views[i]);
            std::vector<BView*> children;
            for (int32 k = 0; k < views[i]->CountChildren(); ++k) children.push_back(views[i]->ChildAt(k));
            if (!children.empty()) groups.push_back(children);
        }
    }
}

void GtkPanelWindow::update_control(BView* view) {
    if (auto* text = dynamic_cast<BStringView*>(view)) {
        gtk_label_set_text(GTK_LABEL(WidgetOf(view)), text->Text());
        return;
    }
    auto it = sliders_.find(view);
    if (it == sliders_.end()) {
        gtk_widget_queue_draw(WidgetOf(view));
        return;
    }
    SliderPeer& peer = *it->second;
    const BSlider* s = peer.slider;
    const GtkSliderParts& p = peer.parts;
    gtk_label_set_text(GTK_LABEL(p.label), s->Label());
    gtk_widget_set_visible(p.label, *s->Label() != '\0');
    atk_object_set_name(gtk_widget_get_accessible(p.scale), s->Label());
    gtk_label_set_text(GTK_LABEL(p.min_label), s->MinLimitLabel());
    gtk_label_set_text(GTK_LABEL(p.max_label), s->MaxLimitLabel());
    peer.updating = true;
    gtk_range_set_range(GTK_RANGE(p.scale), s->MinLimit(), std::max(s->MaxLimit(), s->MinLimit() + 1));
    gtk_range_set_increments(GTK_RANGE(p.scale), 1, 1);
    gtk_range_set_value(GTK_RANGE(p.scale), s->Value());
    gtk_scale_clear_marks(GTK_SCALE(p.scale));
    int32 n = s->HashMarkCount();
    for (GtkPositionType side : {GTK_POS_TOP, GTK_POS_BOTTOM}) {
        bool wanted = side == GTK_POS_TOP ? (s->HashMarks() & B_HASH_MARKS_TOP) : (s->HashMarks() & B_HASH_MARKS_BOTTOM);
        for (int32 i = 0; wanted && i < n; ++i) {
            double at = n == 1 ? s->MinLimit() : s->MinLimit() + double(s->MaxLimit() - s->MinLimit()) * i / (n - 1);
            gtk_scale_add_mark(GTK_SCALE(p.scale), at, side, nullptr);
        }
    }
    peer.updating = false;
}

void GtkPanelWindow::on_scale_changed(GtkWidget* scale, void* data) {
    SliderPeer* peer = static_cast<SliderPeer*>(data);
    if (peer->updating) return;
    int32 value = int32(std::lround(gtk_range_get_value(GTK_RANGE(scale))));
    // The target may take the slider (and this peer) away: keep what the
    // hook needs first.
    GtkPanelWindow* window = peer->window;
    BMessage sent = peer->slider->Message() ? *peer->slider->Message() : BMessage();
    if (peer->slider->SetValueFromUser(value) && window->message_hook_) window->message_hook_(sent);
}

void GtkPanelWindow::ViewAttached(BView* view) {
    GtkWidget* widget = make_widget(view);
    place(view);
    update_control(view);
    relayout();
    if (!IsHidden()) gtk_widget_show_all(widget);
}

void GtkPanelWindow::ViewDetached(BView* view) {
    GtkWidget* widget = WidgetOf(view);
    if (!widget) return;
    sliders_.erase(view);
    pushes_.erase(view);
    widgets_.erase(view);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
}

void GtkPanelWindow::ViewChanged(BView* view) {
    if (!WidgetOf(view)) return;
    update_control(view);
    relayout();
    gtk_widget_queue_draw(WidgetOf(view));
}
