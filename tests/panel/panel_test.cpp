// The configuration view on the GTK panel, on a private X server: layout by
// frames, the slider's range, marks and limit labels, the user's changes
// (keyboard and mouse, through XTest) reaching the settings, and messages
// other than 'rots' going to the default handling.
#include "module/configview.h"
#include "panel/panel_preview.h"
#include "platform/gtk/gtk_preview.h"
#include "platform/kits/controls.h"
#include "platform/gtk/gtk_panel.h"
#include "platform/kits/message.h"
#include "platform/kits/translation.h"
#include "quindle_version.h"
#include "session_bus.h"
#include "task_switches.h"
#include "thread_state.h"
#include "wait.h"
#include "window/glcubewindow.h"
#include "xvfb.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Pumps GTK events until `done` holds or about `seconds` have passed.
template <typename Pred>
bool pump_until(Pred done, double seconds = 5.0) {
    return wait_until(
        [&] {
            if (done()) return true;
            while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
            return false;
        },
        std::chrono::duration<double>(seconds), std::chrono::milliseconds(5));
}

// Runs xdotool with `args` on the test's display; its exit status.
int xdotool(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>("xdotool")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    // Keep GTK answering while xdotool waits for it (windowfocus --sync).
    int status = 0;
    pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10.0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where `widget` sits inside `ancestor`, and its size.
struct Placement {
    int x, y, width, height;
    bool operator==(const Placement& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
std::ostream& operator<<(std::ostream& os, const Placement& p) {
    return os << p.x << "," << p.y << " " << p.width << "x" << p.height;
}
// A frame's extent in pixels: its edges are inclusive.
int pixels_of(float extent) { return int(std::lround(extent)) + 1; }

Placement placement(GtkWidget* widget, GtkWidget* ancestor) {
    int x = -1, y = -1;
    gtk_widget_translate_coordinates(widget, ancestor, 0, 0, &x, &y);
    return {x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

// The widget drawn into an image (ARGB32, the widget's allocated size).
cairo_surface_t* render(GtkWidget* widget) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gtk_widget_get_allocated_width(widget),
                                                    gtk_widget_get_allocated_height(widget));
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}
uint32_t pixel(cairo_surface_t* s, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
}

// The most separate runs of non-background pixels on one row of the image
// at or below row `from`, and the row where they are.
std::pair<int, int> most_runs_below(cairo_surface_t* s, int from) {
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    std::pair<int, int> best{0, -1};
    for (int y = from; y < h; ++y) {
        uint32_t bg = pixel(s, 0, y);
        int runs = 0;
        bool in_run = false;
        for (int x = 0; x < w; ++x) {
            bool on = pixel(s, x, y) != bg;
            if (on && !in_run) ++runs;
            in_run = on;
        }
        if (runs > best.first) best = {runs, y};
    }
    return best;
}

// A panel as the host makes it: a window, a plain host view of the given
// width, and the ConfigView inside it over the given settings.
class Panel : public ::testing::Test {
public:
    void open(float width) {
        window = std::make_unique<GtkPanelWindow>(BRect(0, 0, width, 160), "Quindle settings");
        host = new BView(BRect(0, 0, width, 160), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
        window->AddChild(host);
        config = new ConfigView(host->Bounds(), "config", &settings);
        host->AddChild(config);
        window->SetMessageHook([this](const BMessage& m) { hooked.push_back(m.what); });
        window->Show();
        ASSERT_TRUE(pump_until([&] {
            return gtk_widget_get_mapped(window->Widget()) && gtk_widget_get_allocated_width(scale()) > 1;
        }));
    }
    void SetUp() override { settings.AddInt32("Rots", 6); }

    BSlider* slider() const { return config->Slider(); }
    const GtkSliderParts& parts() const { return *window->SliderParts(slider()); }
    GtkWidget* scale() const { return parts().scale; }
    GtkWidget* host_widget() const { return window->WidgetOf(host); }
    int32 stored_rots() const {
        int32 v = -1;
        settings.FindInt32("Rots", &v);
        return v;
    }
    std::string window_id() const {
        return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window->Widget())));
    }

    BMessage settings;
    std::unique_ptr<GtkPanelWindow> window;
    BView* host = nullptr;
    ConfigView* config = nullptr;
    std::vector<uint32> hooked;
};

TEST_F(Panel, SliderOpensAtStoredValueWithTenMarksBelowAndLimitLabelsAtItsEnds) {
    open(300);
    ASSERT_NE(slider(), nullptr);
    EXPECT_EQ(slider()->Value(), 6);
    EXPECT_EQ(slider()->MinLimit(), 1);
    EXPECT_EQ(slider()->MaxLimit(), 10);
    EXPECT_STREQ(slider()->Name(), "Rot_slider");

    GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(scale()));
    EXPECT_EQ(gtk_adjustment_get_value(adj), 6);
    EXPECT_EQ(gtk_adjustment_get_lower(adj), 1);
    EXPECT_EQ(gtk_adjustment_get_upper(adj), 10);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(parts().label)), "Rotation speed");
    EXPECT_TRUE(gtk_widget_get_mapped(parts().label));

    // "Slowest" left of the bar, "Fastest" right of it.
    Placement bar = placement(scale(), host_widget());
    Placement lo = placement(parts().min_label, host_widget());
    Placement hi = placement(parts().max_label, host_widget());
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(parts().min_label)), "Slowest");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(parts().max_label)), "Fastest");
    EXPECT_LE(lo.x + lo.width, bar.x);
    EXPECT_GE(hi.x, bar.x + bar.width);

    // Ten marks, counted on the rows below the trough with the thumb made
    // invisible (it may cover a mark).
    GdkRectangle trough;
    gtk_range_get_range_rect(GTK_RANGE(scale()), &trough);
    GtkCssProvider* no_thumb = gtk_css_provider_new();
    gtk_css_provider_load_from_data(no_thumb,
                                    "slider { background: none; border-color: transparent; box-shadow: none; }",
                                    -1, nullptr);
    GtkStyleContext* style = gtk_widget_get_style_context(scale());
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(no_thumb), GTK_STYLE_PROVIDER_PRIORITY_USER);
    cairo_surface_t* image = render(scale());
    gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(no_thumb));
    g_object_unref(no_thumb);
    auto [runs, row] = most_runs_below(image, trough.y + trough.height);
    cairo_surface_destroy(image);
    EXPECT_EQ(runs, 10) << "on row " << row << " of " << bar.height << ", trough " << trough.y << "+" << trough.height;
}

TEST_F(Panel, ViewsAreLaidOutByTheirFrames) {
    open(300);
    EXPECT_EQ(slider()->Frame(), BRect(10, 80, 290, 130));
    // Inclusive edges: 10..290 is 281 pixels, 80..130 is 51.
    EXPECT_EQ(placement(parts().box, host_widget()), (Placement{10, 80, 281, 51}));
    ASSERT_EQ(config->CountChildren(), 3);
    const BRect text_frames[] = {BRect(10, 0, 200, 20), BRect(10, 20, 240, 40)};
    for (int i = 0; i < 2; ++i) {
        BView* line = config->ChildAt(i);
        EXPECT_EQ(line->Frame(), text_frames[i]);
        auto* text = dynamic_cast<BStringView*>(line);
        ASSERT_NE(text, nullptr);
        GtkWidget* label = window->WidgetOf(line);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), text->Text());
        EXPECT_EQ(placement(label, host_widget()),
                  (Placement{10, int(text_frames[i].top), int(text_frames[i].Width()) + 1,
                             int(text_frames[i].Height()) + 1}));
    }
    EXPECT_STREQ(dynamic_cast<BStringView*>(config->ChildAt(0))->Text(), "Quindle Version " QUINDLE_VERSION);
    // The credit line fits its frame.
    GtkWidget* credit = window->WidgetOf(config->ChildAt(1));
    int natural = 0;
    gtk_label_set_ellipsize(GTK_LABEL(credit), PANGO_ELLIPSIZE_NONE);
    gtk_widget_get_preferred_width(credit, nullptr, &natural);
    EXPECT_LE(natural, 231);
}

// The languages of the built catalogues (host/locale/<language>/...).
std::vector<std::string> built_languages() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(QUINDLE_BUILT_LOCALE_DIR))
        if (std::filesystem::is_regular_file(entry.path() / "LC_MESSAGES/quindle.mo"))
            out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
// The languages of the catalogues in the source (po/<language>.po).
std::vector<std::string> source_languages() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUINDLE_SOURCE_DIR) + "/po"))
        if (entry.path().extension() == ".po") out.push_back(entry.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The width in pixels of `text` as `widget` lays it out, in its font.
int text_width(GtkWidget* widget, const char* text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width;
}

// The texts of the configuration view in the language of the catalogue
// (the messages' language switched within this process).
class PanelLanguage {
public:
    explicit PanelLanguage(const std::string& language) {
        const char* old = std::getenv("LANGUAGE");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("LANGUAGE", language.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        std::setlocale(LC_MESSAGES, "");
        // Binding again drops what gettext has looked up so far.
        bindtextdomain(kTextDomain, QUINDLE_BUILT_LOCALE_DIR);
        bind_textdomain_codeset(kTextDomain, "UTF-8");
    }
    ~PanelLanguage() {
        if (had_) setenv("LANGUAGE", old_.c_str(), 1);
        else unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, "C");
        bindtextdomain(kTextDomain, QUINDLE_BUILT_LOCALE_DIR);
    }
    PanelLanguage(const PanelLanguage&) = delete;
    PanelLanguage& operator=(const PanelLanguage&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// In every language the catalogues give, each text of the configuration
// view fits the frame the view gives it, measured in the font the panel
// shows it in: the two text lines their frames, the slider's label the
// slider's frame, and its limit labels beside a bar of at least its
// smallest width.  The frames stay as the view has them.
TEST_F(Panel, EveryTranslatedTextFitsItsFrameInEveryLanguage) {
    std::vector<std::string> languages = built_languages();
    ASSERT_EQ(languages, source_languages()) << "a catalogue in po/ that the build did not make";
    languages.insert(languages.begin(), "en");
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        PanelLanguage speaking(language);
        open(319);
        ASSERT_EQ(config->CountChildren(), 3);
        for (int i = 0; i < 2; ++i) {
            auto* line = dynamic_cast<BStringView*>(config->ChildAt(i));
            ASSERT_NE(line, nullptr);
            const int width = text_width(window->WidgetOf(line), line->Text());
            EXPECT_LE(width, pixels_of(line->Frame().Width()))
                << "\"" << line->Text() << "\" is " << width << " pixels wide for the frame " << line->Frame().left
                << ".." << line->Frame().right;
        }
        if (language != "en") {
            EXPECT_STRNE(dynamic_cast<BStringView*>(config->ChildAt(1))->Text(), "A self-solving cube for Linux")
                << "the catalogue was not read";
        }
        const GtkSliderParts& p = parts();
        const int frame = pixels_of(slider()->Frame().Width());
        const int label = text_width(p.label, slider()->Label());
        EXPECT_LE(label, frame) << "\"" << slider()->Label() << "\" is " << label << " pixels wide";
        int bar = 0;
        gtk_widget_get_preferred_width(p.scale, &bar, nullptr);
        const int spacing = gtk_box_get_spacing(GTK_BOX(gtk_widget_get_parent(p.scale)));
        const int row = text_width(p.min_label, slider()->MinLimitLabel()) + spacing + bar + spacing +
                        text_width(p.max_label, slider()->MaxLimitLabel());
        EXPECT_LE(row, frame) << "\"" << slider()->MinLimitLabel() << "\" and \"" << slider()->MaxLimitLabel()
                              << "\" beside the bar take " << row << " pixels";
        window.reset();
        config = nullptr;
        host = nullptr;
    }
}

// The labels of a panel: its text lines, the slider's label and limit
// labels, and the Close button's label.
std::vector<GtkWidget*> labels_of(GtkWidget* widget) {
    std::vector<GtkWidget*> out;
    if (GTK_IS_LABEL(widget)) out.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next)
            for (GtkWidget* w : labels_of(GTK_WIDGET(c->data))) out.push_back(w);
        g_list_free(children);
    }
    return out;
}

// Whether two widgets overlap by more than the one row that the frames of
// rows touching each other share (their edges are inclusive).
bool overlap(const Placement& a, const Placement& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height - 1 && b.y < a.y + a.height - 1;
}

TEST_F(Panel, EveryTextIsWholeAndInsideTheWindowAtAnyFontSize) {
    GtkSettings* gtk = gtk_settings_get_default();
    gchar* default_font = nullptr;
    g_object_get(gtk, "gtk-font-name", &default_font, nullptr);
    struct Case {
        const char* font;
        bool while_shown;  // the font changes while the panel is open
    };
    const Case cases[] = {{"Sans 13", false}, {"Sans 16", false}, {"Sans 24", false}, {"Sans 16", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.font << (c.while_shown ? ", changed while shown" : ""));
        g_object_set(gtk, "gtk-font-name", c.while_shown ? default_font : c.font, nullptr);
        open(300);
        window->AddCloseButton("Close");
        if (c.while_shown) g_object_set(gtk, "gtk-font-name", c.font, nullptr);
        GtkWidget* top = window->Widget();
        const std::vector<GtkWidget*> labels = labels_of(top);
        ASSERT_EQ(labels.size(), 6u) << "two lines, the slider's three labels and Close";
        auto whole = [&](GtkWidget* label) {
            int natural = 0;
            gtk_widget_get_preferred_width(label, nullptr, &natural);
            return gtk_widget_get_allocated_width(label) >= natural;
        };
        EXPECT_TRUE(pump_until([&] { return std::all_of(labels.begin(), labels.end(), whole); }, 60));
        // A window manager's or program's attempt to make it smaller fails.
        gtk_window_resize(GTK_WINDOW(top), 100, 50);
        // Lets GTK act on the attempt until the layout is whole and inside
        // the window again (at once, unless the attempt wrongly took).
        auto inside = [&](GtkWidget* label) {
            const Placement p = placement(label, top);
            return whole(label) && p.x >= 0 && p.y >= 0 && p.x + p.width <= gtk_widget_get_allocated_width(top) &&
                   p.y + p.height <= gtk_widget_get_allocated_height(top);
        };
        pump_until([] { return false; }, 0.2);
        pump_until([&] { return std::all_of(labels.begin(), labels.end(), inside); }, 60);
        const int width = gtk_widget_get_allocated_width(top), height = gtk_widget_get_allocated_height(top);
        std::vector<Placement> placed;
        for (GtkWidget* label : labels) {
            const char* text = gtk_label_get_text(GTK_LABEL(label));
            int natural = 0, natural_height = 0;
            gtk_widget_get_preferred_width(label, nullptr, &natural);
            gtk_widget_get_preferred_height(label, nullptr, &natural_height);
            Placement p = placement(label, top);
            EXPECT_GE(p.width, natural) << text;
            EXPECT_GE(p.height, natural_height) << text;
            EXPECT_GE(p.x, 0) << text;
            EXPECT_GE(p.y, 0) << text;
            EXPECT_LE(p.x + p.width, width) << text << " at " << p << " in " << width << "x" << height;
            EXPECT_LE(p.y + p.height, height) << text << " at " << p << " in " << width << "x" << height;
            for (size_t i = 0; i < placed.size(); ++i)
                EXPECT_FALSE(overlap(placed[i], p)) << text << " overlaps " << gtk_label_get_text(GTK_LABEL(labels[i]));
            placed.push_back(p);
        }
        window.reset();
    }
    g_object_set(gtk, "gtk-font-name", default_font, nullptr);
    g_free(default_font);
}

TEST_F(Panel, ViewIsPaintedInThePanelColour) {
    open(300);
    rgb_color c = ui_color(B_PANEL_BACKGROUND_COLOR);
    // The colour is the theme's, not the built-in grey.
    GdkRGBA theme;
    ASSERT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(window->Widget()), "theme_bg_color",
                                               &theme));
    EXPECT_EQ(c.red, int(std::lround(theme.red * 255)));
    EXPECT_EQ(c.green, int(std::lround(theme.green * 255)));
    EXPECT_EQ(c.blue, int(std::lround(theme.blue * 255)));
    EXPECT_EQ(config->ViewColor().red, c.red);
    cairo_surface_t* image = render(host_widget());
    // A spot between the credit line and the slider holds only the view.
    uint32_t at = pixel(image, 280, 60);
    cairo_surface_destroy(image);
    EXPECT_EQ(at, uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
}

TEST_F(Panel, UserSettingTenReachesTheSettings) {
    // Each gesture is one or more xdotool runs, GTK handling events between.
    struct Gesture {
        const char* name;
        std::function<std::vector<std::vector<std::string>>(Panel&)> runs;
    };
    const Gesture gestures[] = {
        {"End key on the focused slider",
         [](Panel& p) {
             return std::vector<std::vector<std::string>>{{"windowfocus", "--sync", p.window_id(), "key", "End"}};
         }},
        {"click at the bar's right end",
         [](Panel& p) {
             int x, y;
             gdk_window_get_origin(gtk_widget_get_window(p.scale()), &x, &y);
             GtkAllocation a;
             gtk_widget_get_allocation(p.scale(), &a);
             GdkRectangle trough;
             gtk_range_get_range_rect(GTK_RANGE(p.scale()), &trough);
             // A window-less widget's allocation is relative to its GdkWindow.
             int sx = x + a.x + trough.x + trough.width - 2, sy = y + a.y + trough.y + trough.height / 2;
             return std::vector<std::vector<std::string>>{
                 {"mousemove", "--sync", std::to_string(sx), std::to_string(sy)}, {"click", "1"}};
         }},
    };
    open(300);
    for (const Gesture& g : gestures) {
        slider()->SetValue(6);
        settings.ReplaceInt32("Rots", 6);
        hooked.clear();
        gtk_widget_grab_focus(scale());
        for (const std::vector<std::string>& args : g.runs(*this)) {
            ASSERT_EQ(xdotool(args), 0) << g.name;
            pump_until([] { return false; }, 0.1);
        }
        EXPECT_TRUE(pump_until([&] { return stored_rots() == 10; })) << g.name << ": Rots " << stored_rots();
        EXPECT_EQ(slider()->Value(), 10) << g.name;
        EXPECT_FALSE(hooked.empty()) << g.name;
        for (uint32 what : hooked) EXPECT_EQ(what, kRotsMessage);
        EXPECT_EQ(config->UnhandledCount(), 0) << g.name;
    }
}

TEST_F(Panel, ProgramChangesPostNothing) {
    open(300);
    slider()->SetValue(9);
    pump_until([] { return false; }, 0.2);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(scale())), 9);
    EXPECT_TRUE(hooked.empty());
    EXPECT_EQ(stored_rots(), 6) << "only the user's changes reach the settings";
}

TEST_F(Panel, OtherMessagesReachTheDefaultHandlingUnchanged) {
    open(300);
    slider()->SetValue(3);
    const uint32 others[] = {0, four_cc('r', 'o', 't', 'S'), four_cc('a', 'b', 'c', 'd'), B_QUIT_REQUESTED};
    int32 before = config->UnhandledCount();
    for (uint32 what : others) {
        BMessage m(what);
        m.AddInt32("Rots", 4);
        config->MessageReceived(&m);
        EXPECT_EQ(m.what, what);
        int32 v = 0;
        EXPECT_EQ(m.FindInt32("Rots", &v), B_OK);
        EXPECT_EQ(v, 4);
        EXPECT_EQ(stored_rots(), 6) << std::hex << what;
    }
    EXPECT_EQ(config->UnhandledCount(), before + int32(sizeof(others) / sizeof(others[0])));
    BMessage rots(kRotsMessage);
    config->MessageReceived(&rots);
    EXPECT_EQ(stored_rots(), 3);
    EXPECT_EQ(config->UnhandledCount(), before + int32(sizeof(others) / sizeof(others[0])));
}

TEST_F(Panel, RotsOfAnotherTypeLeavesSliderAndSettingsAlone) {
    settings.MakeEmpty();
    settings.AddString("Rots", "7");
    open(300);
    EXPECT_EQ(slider()->Value(), 1) << "not positioned from the settings";
    BMessage rots(kRotsMessage);
    slider()->SetValue(8);
    config->MessageReceived(&rots);
    const char* s = nullptr;
    ASSERT_EQ(settings.FindString("Rots", &s), B_OK);
    EXPECT_STREQ(s, "7");
    int32 v;
    EXPECT_NE(settings.FindInt32("Rots", &v), B_OK);
}

// The window around the module's view: GNOME's margins (12 pixels to the
// window's edge and to the button row, 6 between buttons), mnemonics on
// the buttons, the toggle button at the row's start after Close in the Tab
// order, and the keys that close it.
TEST_F(Panel, HostWindowHasMarginsMnemonicsAndClosingKeys) {
    open(300);
    window->AddCloseButton("_Close");
    std::vector<bool> toggled;
    GtkWidget* toggle = window->AddToggleButton("_Preview", [&](bool on) { toggled.push_back(on); });
    GtkWidget* top = window->Widget();
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_allocated_width(toggle) > 1; }));
    const Placement view = placement(host_widget(), top);
    EXPECT_EQ(view.x, 12);
    EXPECT_EQ(view.y, 12);
    std::vector<GtkWidget*> labels = labels_of(top);
    GtkWidget* close_label = nullptr;
    GtkWidget* preview_label = nullptr;
    for (GtkWidget* l : labels) {
        if (std::string(gtk_label_get_text(GTK_LABEL(l))) == "Close") close_label = l;
        if (std::string(gtk_label_get_text(GTK_LABEL(l))) == "Preview") preview_label = l;
    }
    ASSERT_NE(close_label, nullptr) << "the underscore marks the mnemonic and is not shown";
    ASSERT_NE(preview_label, nullptr);
    EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(close_label)), guint(GDK_KEY_c));
    EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(preview_label)), guint(GDK_KEY_p));
    GtkWidget* close = gtk_widget_get_ancestor(close_label, GTK_TYPE_BUTTON);
    const Placement c = placement(close, top), p = placement(toggle, top);
    EXPECT_LT(p.x + p.width, c.x) << "Preview at the start of the row, Close at its end";
    EXPECT_EQ(c.y, view.y + view.height + 12) << "12 pixels between the view and the buttons";
    EXPECT_EQ(gtk_widget_get_allocated_width(top) - (c.x + c.width), 12);
    EXPECT_EQ(gtk_widget_get_allocated_height(top) - (c.y + c.height), 12);

    // Toggled by the user: the callback hears it; set by the program: not.
    gtk_button_clicked(GTK_BUTTON(toggle));
    window->SetToggleActive(toggle, false);
    EXPECT_EQ(toggled, (std::vector<bool>{true}));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)));

    // Tab from the slider reaches Close first, then Preview.
    gtk_widget_grab_focus(scale());
    gtk_widget_child_focus(top, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(top)), close);
    gtk_widget_child_focus(top, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(top)), toggle);
    window.reset();

    struct Key {
        const char* keys;
        bool closes;
    };
    const Key cases[] = {{"ctrl+w", true}, {"ctrl+q", true}, {"ctrl+shift+q", true}, {"Escape", true},
                         {"w", false},     {"alt+q", false}, {"ctrl+e", false},      {"ctrl+alt+w", false}};
    for (const Key& k : cases) {
        SCOPED_TRACE(k.keys);
        open(300);
        ASSERT_EQ(xdotool({"windowfocus", "--sync", window_id(), "key", k.keys}), 0);
        if (k.closes) {
            EXPECT_TRUE(pump_until([&] { return window->IsClosed(); }));
        } else {
            // A key that closes, sent after it, arrives after it: once that
            // one has closed the panel, the first was handled and did not.
            EXPECT_FALSE(window->IsClosed());
            ASSERT_EQ(xdotool({"windowfocus", "--sync", window_id(), "key", "ctrl+w"}), 0);
            EXPECT_TRUE(pump_until([&] { return window->IsClosed(); }));
        }
        window.reset();
    }
}

// The window's icon is the pictures it is given, each size as a pixbuf.
TEST_F(Panel, WindowIconIsThePicturesGiven) {
    open(300);
    // Two pictures: 2x1 and 1x1, with an alpha that is not premultiplied.
    const uint32 table[] = {2, 1, 0x80ff0000, 0xff00ff00, 1, 1, 0x400000ff};
    window->SetIcon(table, sizeof table / sizeof table[0]);
    GList* icons = gtk_window_get_icon_list(GTK_WINDOW(window->Widget()));
    ASSERT_EQ(g_list_length(icons), 2u);
    auto rgba = [](GdkPixbuf* p, int x) {
        const guchar* px = gdk_pixbuf_get_pixels(p) + 4 * x;
        return uint32(px[3]) << 24 | uint32(px[0]) << 16 | uint32(px[1]) << 8 | px[2];
    };
    GdkPixbuf* first = GDK_PIXBUF(icons->data);
    GdkPixbuf* second = GDK_PIXBUF(icons->next->data);
    EXPECT_EQ(gdk_pixbuf_get_width(first), 2);
    EXPECT_EQ(gdk_pixbuf_get_height(first), 1);
    EXPECT_EQ(rgba(first, 0), 0x80ff0000u);
    EXPECT_EQ(rgba(first, 1), 0xff00ff00u);
    EXPECT_EQ(gdk_pixbuf_get_width(second), 1);
    EXPECT_EQ(rgba(second, 0), 0x400000ffu);
    g_list_free(icons);
}

TEST_F(Panel, EscapeClosesThePanel) {
    open(300);
    EXPECT_FALSE(window->IsClosed());
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window_id(), "key", "Escape"}), 0);
    EXPECT_TRUE(pump_until([&] { return window->IsClosed(); }));
}

// A signal taken by the panel closes it between two events: the handler
// that runs when it comes (the host's save) finishes first, and so does
// the rest of what the user's change set off.
TEST_F(Panel, ASignalClosesThePanelOnlyAfterTheHandlerThatIsRunning) {
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr2, nullptr), 0);
    GtkPanelSignals signals({SIGUSR2});
    open(300);
    signals.CloseOnSignal(window.get());
    bool closed_in_handler = true;
    int handled = 0;
    window->SetMessageHook([&](const BMessage&) {
        ++handled;
        raise(SIGUSR2);  // to this thread, which takes it on the main loop
        // A save's worth of work, during which the signal is pending.
        closed_in_handler = window->IsClosed();
        for (int i = 0; i < 20 && !window->IsClosed(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            closed_in_handler = window->IsClosed();
        }
    });
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window_id(), "key", "End"}), 0);
    EXPECT_TRUE(pump_until([&] { return window->IsClosed(); }));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(closed_in_handler) << "the signal closed the panel in the middle of the handler";
    EXPECT_EQ(signals.Received(), SIGUSR2);
    EXPECT_EQ(stored_rots(), 10) << "the change that was under way reached the settings";
    signals.CloseOnSignal(nullptr);
}

// A signal that came before the window was given closes it at once.
TEST_F(Panel, ASignalThatCameFirstClosesThePanelAsSoonAsItIsGiven) {
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr2, nullptr), 0);
    raise(SIGUSR2);  // pending until GtkPanelSignals takes it
    GtkPanelSignals signals({SIGUSR2});
    open(300);
    EXPECT_TRUE(pump_until([&] { return signals.Received() == SIGUSR2; }));
    EXPECT_FALSE(window->IsClosed());
    signals.CloseOnSignal(window.get());
    EXPECT_TRUE(window->IsClosed());
    signals.CloseOnSignal(nullptr);
}


// The panel with the show's preview below its views, following the
// slider as run_config_panel has it.
class PanelWithPreview : public Panel {
public:
    void SetUp() override {
        Panel::SetUp();
        open(320);
        preview = std::make_unique<PanelPreview>(*window, stored_rots());
        window->SetMessageHook([this](const BMessage&) { preview->SetRots(stored_rots()); });
        ASSERT_NE(preview->Show(), nullptr);
    }
    // Waits until the preview has painted `more` frames past those so far.
    bool paints_more(uint64 more = 3) {
        const uint64 from = preview->Area().Painted();
        return pump_until([&] { return preview->Area().Painted() >= from + more; }, 60.0);
    }
    // The show's render thread as the kernel names it (15 characters).
    static constexpr const char* kRenderThread = "GLCube_render_t";
    // The context switches of the show's render thread so far (-1: none).
    static long long render_switches() {
        const pid_t tid = thread_state::task_named(kRenderThread);
        const auto counts = task_switches::of(getpid());
        auto it = counts.find(std::string(kRenderThread) + " (" + std::to_string(tid) + ")");
        return tid && it != counts.end() ? it->second : -1;
    }

    std::unique_ptr<PanelPreview> preview;  // goes before the window
};

// The preview sits on the right of the views, its top at theirs, 4:3 and
// as wide as the slider, above the buttons, and paints the show's frames
// as they come.
TEST_F(PanelWithPreview, SitsBesideTheViewsAndPaintsTheShow) {
    ASSERT_TRUE(paints_more()) << "no frames painted";
    GtkWidget* area = preview->Area().Widget();
    const Placement p = placement(area, window->Widget());
    const Placement views = placement(host_widget(), window->Widget());
    const Placement bar = placement(parts().box, window->Widget());
    EXPECT_GT(p.x, views.x + views.width);
    EXPECT_EQ(p.y, views.y);
    EXPECT_EQ(p.width, bar.width - 1) << "the slider's frame is inclusive";
    EXPECT_EQ(p.height * 4, p.width * 3);
    GtkWidget* buttons = nullptr;
    window->AddCloseButton("_Close");
    GList* rows = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(window->Widget()))));
    for (GList* c = rows; c; c = c->next)
        if (GTK_IS_BUTTON_BOX(c->data)) buttons = GTK_WIDGET(c->data);
    g_list_free(rows);
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_allocated_height(buttons) > 1; }));
    EXPECT_LT(p.y + p.height, placement(buttons, window->Widget()).y);
}

// Every value the user gives the slider sets the show's speed at once, in
// the same window, which goes on drawing.
TEST_F(PanelWithPreview, SpeedFollowsTheSliderAtOnce) {
    EXPECT_FLOAT_EQ(preview->Show()->speed, 1.1f) << "Rots 6";
    GLCubeWindow* show = preview->Show();
    for (int rots : {10, 1, 7, 6}) {
        SCOPED_TRACE(rots);
        gtk_range_set_value(GTK_RANGE(scale()), rots);
        EXPECT_EQ(stored_rots(), rots);
        EXPECT_FLOAT_EQ(show->speed, float(rots / 10.0 + 0.5));
        EXPECT_EQ(preview->Show(), show) << "the show was started again";
        EXPECT_TRUE(paints_more());
    }
}

// Hidden, the panel draws nothing: the render thread sleeps and is not
// woken, no frame is made; shown again, the show goes on; closed, its
// render thread has ended.
TEST_F(PanelWithPreview, DrawsOnlyWhileShownAndEndsWithThePanel) {
    ASSERT_TRUE(paints_more());
    window->Hide();
    // Settled: no switch of the render thread between two looks further
    // apart than a frame and than the show's pause (2 s), which may end
    // once after the hide.  (Hiding has told the show at once: nothing of
    // GTK's needs to run meanwhile.)
    long long last = -2;
    ASSERT_TRUE(wait_until(
        [&] {
            const long long now = render_switches();
            const bool quiet = now == last && now >= 0;
            last = now;
            return quiet;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(2500)));
    // A span of time is what is measured here, not a wait for an event.
    const uint64 frames = preview->Show()->SwapCount();
    const long long before = render_switches();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(render_switches(), before) << "the render thread woke while the panel was hidden";
    EXPECT_EQ(preview->Show()->SwapCount(), frames) << "frames were drawn for a hidden panel";

    window->Show();
    EXPECT_TRUE(paints_more()) << "shown again, the preview does not move";
    ASSERT_NE(thread_state::task_named(kRenderThread), 0);
    preview.reset();
    EXPECT_EQ(thread_state::task_named(kRenderThread), 0) << "the render thread outlived the preview";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // A server of our own: the tests move the pointer and take the focus.
    PrivateXServer server(640, 480);
    if (!server.ok()) {
        std::fprintf(stderr, "no private X server\n");
        return 1;
    }
    // A session bus of our own for the toolkit.  The tests run in a child
    // process, so that GTK has ended its connections when the bus ends
    // (and with it what GTK started there).
    PrivateSessionBus bus(server.name());
    if (!bus.ok()) {
        std::fprintf(stderr, "no private session bus\n");
        return 1;
    }
    const pid_t tests = fork();
    if (tests == 0) {
        setenv("DISPLAY", server.name().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("GTK_THEME", "Adwaita", 1);
        if (!gtk_panel_open()) {
            std::fprintf(stderr, "GTK cannot open %s\n", server.name().c_str());
            std::exit(1);
        }
        std::exit(RUN_ALL_TESTS());
    }
    int status = 0;
    if (tests < 0 || waitpid(tests, &status, 0) != tests) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
