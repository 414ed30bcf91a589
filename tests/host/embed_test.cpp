// quindle inside a window it is given, as XScreenSaver runs it: by
// --window-id (hex and decimal, long and single-dash forms) and by --root
// with $XSCREENSAVER_WINDOW or on the root window itself.
#include <gtest/gtest.h>

#include "session.h"

#include <csignal>
#include <cstdio>

namespace {

constexpr unsigned long kMagenta = 0xff00ff;
constexpr int kX = 100, kY = 80, kWidth = 400, kHeight = 300;
constexpr int kNewWidth = 640, kNewHeight = 480;

// How the window's id reaches the program.
enum class Via { Argument, Environment };
struct EmbedCase {
    std::vector<std::string> args;
    Via via;
    bool hex;
};
const EmbedCase kEmbedCases[] = {
    {{"--window-id"}, Via::Argument,    true},
    {{"-window-id"},  Via::Argument,    false},
    {{"--root"},      Via::Environment, true},
    {{"-root"},       Via::Environment, false},
};

// The id as hex 0x... or decimal text.
std::string id_text(Window w, bool hex) {
    char buf[32];
    std::snprintf(buf, sizeof buf, hex ? "0x%lx" : "%lu", (unsigned long)w);
    return buf;
}

// Pixels of the test window's own background still in sight.
size_t background_left(const Image& img) { return count_near(img, 255, 0, 255, 10); }

// Waits until the cube fills window w of the given size: the picture shows
// the cube centred in it and none of the window's own background remains.
bool fills(Session& s, Window w, int width, int height, const std::string& name) {
    Image last;
    bool ok = wait_until([&] {
        last = s.shot(w);
        if (last.width != width || last.height != height || background_left(last) > 0) return false;
        Census c = census(last);
        return shows_cube(c) && std::abs((c.left + c.right) / 2.0 - width / 2.0) < width / 8.0 &&
               std::abs((c.top + c.bottom) / 2.0 - height / 2.0) < height / 8.0;
    }, 15s, 100ms);
    if (!ok) keep_picture(last, name);
    return ok;
}

TEST(EmbedTest, CubeFillsTheGivenWindowAndFollowsItsSize) {
    for (const EmbedCase& c : kEmbedCases) {
        Session s;
        ASSERT_TRUE(s.ok());
        Window w = s.make_window(kX, kY, kWidth, kHeight, kMagenta);
        const std::string id = id_text(w, c.hex);
        SCOPED_TRACE(c.args[0] + " " + id);
        std::vector<std::string> args = c.args;
        std::map<std::string, std::string> env;
        if (c.via == Via::Argument) args.push_back(id);
        else env["XSCREENSAVER_WINDOW"] = id;
        auto q = s.run(args, env);

        ASSERT_TRUE(fills(s, w, kWidth, kHeight, "embed_first")) << q->err();
        // Nothing is drawn outside the given window.
        Image screen = s.shot();
        Census outside_right = census(screen, kX + kWidth + 2, 0, screen.width, screen.height);
        EXPECT_EQ(outside_right.sticker_colours(50), 0);

        XResizeWindow(s.display(), w, kNewWidth, kNewHeight);
        XSync(s.display(), False);
        EXPECT_TRUE(fills(s, w, kNewWidth, kNewHeight, "embed_resized")) << q->err();

        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_TRUE(q->exited());
        EXPECT_EQ(q->status(), 0) << q->err();
        // The given window is still there, mapped, and its own again.
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(s.display(), w, &a));
        EXPECT_EQ(a.map_state, IsViewable);
        EXPECT_TRUE(wait_until([&] { return background_left(s.shot(w)) > 0; }, 10s, 50ms)) << "GL window left behind";
    }
}

TEST(EmbedTest, RootWithoutEnvironmentDrawsOnTheRootWindow) {
    Session s(800, 600);
    ASSERT_TRUE(s.ok());
    auto q = s.run({"--root"}, {{"XSCREENSAVER_WINDOW", ""}});
    ASSERT_TRUE(wait_for_cube(s, 0, "root_cube")) << q->err();
    Census c = census(s.shot());
    EXPECT_NEAR((c.left + c.right) / 2.0, 400, 60);
    EXPECT_NEAR((c.top + c.bottom) / 2.0, 300, 60);
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
}

TEST(EmbedTest, GivenWindowDestroyedEndsTheShowCleanly) {
    Session s;
    ASSERT_TRUE(s.ok());
    Window w = s.make_window(kX, kY, kWidth, kHeight, kMagenta);
    auto q = s.run({"--window-id", id_text(w, true)});
    ASSERT_TRUE(fills(s, w, kWidth, kHeight, "destroyed_first")) << q->err();
    XDestroyWindow(s.display(), w);
    XSync(s.display(), False);
    ASSERT_TRUE(q->wait(10s)) << "hangs after its window went away";
    EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
    EXPECT_EQ(q->status(), 0) << q->err();
}

}  // namespace
