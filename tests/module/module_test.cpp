// The module as the host sees it: loaded with dlopen, built through its
// exported factory and driven through the screen-saver hooks.  The test
// program exports the platform (as the host does), so the module's
// references to be_app and the rest bind to the test's copy.
#include "module/quindle.h"
#include "quindle_version.h"
#include "platform/kits/looper.h"
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"
#include "platform/kits/view.h"
#include "platform/kits/window.h"
#include "window/glcubewindow.h"
#include "xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace {

// The loaded module, for every test of the program.
struct Module {
    void* handle = nullptr;
    instantiate_screen_saver_func factory = nullptr;
    const int32* version = nullptr;
    Module() {
        handle = dlopen(QUINDLE_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        factory = reinterpret_cast<instantiate_screen_saver_func>(dlsym(handle, "instantiate_screen_saver"));
        version = static_cast<const int32*>(dlsym(handle, "saverVersionID"));
    }
    ~Module() {
        if (handle) dlclose(handle);
    }
};

Module& module() {
    static Module m;
    return m;
}

// The host's window for the module: it counts how often it is hidden.
class CountingWindow : public BWindow {
public:
    CountingWindow() : BWindow(BRect(0, 0, 319, 239), "host") {}
    void Hide() override {
        ++hides;
        BWindow::Hide();
    }
    int hides = 0;
};

// One module built by the factory, a host window with a view, and the
// application object the module's window posts to.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(module().handle, nullptr) << dlerror();
        ASSERT_NE(module().factory, nullptr);
        host = new CountingWindow;
        view = new BView(BRect(0, 0, 319, 239), "host view", B_FOLLOW_ALL, B_WILL_DRAW);
        host->AddChild(view);
    }
    void TearDown() override {
        saver.reset();
        delete host;
    }
    // Builds the module from `settings` (null: none).
    Quindle* make(BMessage* settings) {
        saver.reset(module().factory(settings, 7));
        return static_cast<Quindle*>(saver.get());
    }
    BApplication app{"application/x-vnd.quindle-test"};
    CountingWindow* host = nullptr;
    BView* view = nullptr;
    std::unique_ptr<BScreenSaver> saver;
};

// The int32 "Rots" that SaveState writes into a fresh message.
int32 saved_rots(const BScreenSaver& saver) {
    BMessage into;
    EXPECT_EQ(saver.SaveState(&into), B_OK);
    int32 rots = -1;
    EXPECT_EQ(into.FindInt32("Rots", &rots), B_OK);
    return rots;
}

TEST_F(ModuleTest, ExportsFactoryAndVersionWordOnly) {
    ASSERT_NE(module().version, nullptr);
    EXPECT_EQ(*module().version, 0);
    // The module has no platform of its own: be_app is the program's.
    void* own_be_app = dlsym(module().handle, "be_app");
    EXPECT_TRUE(own_be_app == nullptr || own_be_app == &be_app);
    EXPECT_EQ(dlsym(module().handle, "_ZN12GLCubeWindowC1E5BRectPKc"), nullptr);
}

TEST_F(ModuleTest, FactoryCopiesSettingsAndAddsDefaultRots) {
    BMessage empty;
    Quindle* q = make(&empty);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->InitCheck(), B_OK);
    EXPECT_TRUE(empty.IsEmpty()) << "the host's message is not changed";
    int32 rots = 0;
    ASSERT_EQ(q->Settings()->FindInt32("Rots", &rots), B_OK);
    EXPECT_EQ(rots, 6);
    EXPECT_EQ(saved_rots(*q), 6);

    // A stored value is kept, in a copy of its own.
    BMessage stored;
    stored.AddInt32("Rots", 3);
    q = make(&stored);
    stored.ReplaceInt32("Rots", 8);
    EXPECT_EQ(saved_rots(*q), 3);
    // A value changed in the module's settings (as the panel does) is what
    // SaveState writes next.
    ASSERT_EQ(q->Settings()->ReplaceInt32("Rots", 10), B_OK);
    EXPECT_EQ(saved_rots(*q), 10);

    EXPECT_NE(make(nullptr), nullptr);
    EXPECT_EQ(saved_rots(*saver), 6);
}

TEST_F(ModuleTest, RotsOfAnotherTypeStaysAndFallsBack) {
    BMessage stored;
    stored.AddString("Rots", "fast");
    Quindle* q = make(&stored);
    const char* s = nullptr;
    ASSERT_EQ(q->Settings()->FindString("Rots", &s), B_OK);
    EXPECT_STREQ(s, "fast");
    EXPECT_EQ(saved_rots(*q), 9);
    ASSERT_EQ(q->StartSaver(view, false), B_OK);
    q->Draw(view, 0);
    ASSERT_NE(q->Window(), nullptr);
    EXPECT_FLOAT_EQ(q->Window()->speed.load(), 1.0f);
    q->StopSaver();
}

struct SpeedCase {
    bool stored;  // false: no "Rots" stored
    int32 rots;   // the stored value
    int32 kept;   // the "Rots" the module keeps and saves
    float speed;
};
// Values outside 1..10 (from a host that does not check them) are clamped:
// a speed of 0 or below would freeze the show on its first turn.
constexpr SpeedCase kSpeedCases[] = {
    {false, 0,         6,  1.1f},
    {true,  1,         1,  0.6f},
    {true,  6,         6,  1.1f},
    {true,  10,        10, 1.5f},
    {true,  0,         1,  0.6f},
    {true,  -5,        1,  0.6f},
    {true,  INT32_MIN, 1,  0.6f},
    {true,  11,        10, 1.5f},
    {true,  INT32_MAX, 10, 1.5f},
};

TEST_F(ModuleTest, FrameZeroOpensTheWindowAtTheSettingsSpeed) {
    for (const SpeedCase& c : kSpeedCases) {
        SCOPED_TRACE(c.stored ? "Rots " + std::to_string(c.rots) : std::string("no Rots"));
        BMessage stored;
        if (c.stored) stored.AddInt32("Rots", c.rots);
        Quindle* q = make(&stored);
        EXPECT_EQ(saved_rots(*q), c.kept);
        ASSERT_EQ(q->StartSaver(view, false), B_OK);
        EXPECT_EQ(q->Window(), nullptr) << "StartSaver opens nothing";
        q->Draw(view, 0);
        ASSERT_NE(q->Window(), nullptr);
        EXPECT_FLOAT_EQ(q->Window()->speed.load(), c.speed);
        EXPECT_STREQ(q->Window()->Title(), "Quindle " QUINDLE_VERSION);
        EXPECT_EQ(q->Window()->Bounds(), view->Bounds());
        q->StopSaver();
        EXPECT_EQ(q->Window(), nullptr);
    }
}

TEST_F(ModuleTest, OneWindowPerStart) {
    Quindle* q = make(nullptr);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_EQ(q->StartSaver(view, false), B_OK);
        q->Draw(view, 0);
        GLCubeWindow* first = q->Window();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(host->hides, start) << "frame 0 hides the host's window";
        for (int32 frame = 1; frame <= 5; ++frame) q->Draw(view, frame);
        // A repeated frame 0 in the same start opens no second window.
        q->Draw(view, 0);
        EXPECT_EQ(q->Window(), first);
        EXPECT_EQ(host->hides, start);
        q->StopSaver();
        EXPECT_EQ(q->Window(), nullptr);
    }
}

TEST_F(ModuleTest, PreviewIsRefusedAndOpensNothing) {
    Quindle* q = make(nullptr);
    EXPECT_EQ(q->StartSaver(view, true), B_ERROR);
    EXPECT_EQ(B_ERROR, -1);
    EXPECT_TRUE(q->IsPreview());
    for (int32 frame = 0; frame < 3; ++frame) q->Draw(view, frame);
    EXPECT_EQ(q->Window(), nullptr);
    EXPECT_EQ(host->hides, 0);
    q->StopSaver();
    // A later real start runs.
    EXPECT_EQ(q->StartSaver(view, false), B_OK);
    EXPECT_FALSE(q->IsPreview());
}

TEST_F(ModuleTest, StopWithoutWindowDoesNothing) {
    Quindle* q = make(nullptr);
    q->StopSaver();
    EXPECT_EQ(q->Window(), nullptr);
    ASSERT_EQ(q->StartSaver(view, false), B_OK);
    q->StopSaver();
    EXPECT_EQ(q->Window(), nullptr);
    EXPECT_EQ(host->hides, 0);
    EXPECT_FALSE(app.IsQuitting());
}

TEST_F(ModuleTest, NoGlxAsksTheSharedApplicationToQuit) {
    PrivateXServer server(640, 480, {"-extension", "GLX"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.name().c_str(), 1);
    Quindle* q = make(nullptr);
    ASSERT_EQ(q->StartSaver(view, false), B_OK);
    testing::internal::CaptureStdout();
    q->Draw(view, 0);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error in InitializeGL()!\nError in InitializeGL()!\n");
    // The window's quit request reached the application of this program.
    app.RunFor(100000);
    EXPECT_TRUE(app.IsQuitting());
    q->StopSaver();
    EXPECT_EQ(q->Window(), nullptr);
}

}  // namespace
