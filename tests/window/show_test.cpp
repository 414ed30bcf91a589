// The failed-context path and the show sequencer.  Both run on a display
// without GLX, where the window gets no context and so no render thread:
// the test thread stands in for the render loop and calls SelectAction.
#include <gtest/gtest.h>  // before X11's macros

#include "window_fixture.h"
#include "xvfb.h"


#include <cstdlib>
#include <deque>

namespace {

class NoGLXDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "could not start Xvfb -extension GLX";
        setenv("DISPLAY", server.name().c_str(), 1);
    }
    PrivateXServer server{320, 240, {"-extension", "GLX"}};
    BApplication app{"application/x-vnd.quindle-test"};
};

// A cube that tells when it is deleted.
class TrackedCube : public GLCube {
public:
    explicit TrackedCube(bool* deleted) : deleted_(deleted) {}
    ~TrackedCube() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST_F(NoGLXDisplay, FailedContextPrintsTwicePostsQuitAndStartsNoThread) {
    testing::internal::CaptureStdout();
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 319, 239));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error in InitializeGL()!\nError in InitializeGL()!\n");
    EXPECT_FALSE(w->RenderThreadStarted());
    EXPECT_EQ(thread_names().count("GLCube_render_t"), 0u);
    EXPECT_TRUE(w->IsHidden()) << "a window without a context is not shown";
    app.RunFor(0);
    EXPECT_TRUE(app.IsQuitting()) << "a quit request reaches the application";

    bool deleted = false;
    w->ReplaceCube(new TrackedCube(&deleted));
    w->Lock();
    w->Quit();
    EXPECT_TRUE(deleted) << "the destructor deletes the cube without a render thread";
}

// The scripted random numbers, and how many were taken.
struct Script {
    std::deque<int> values;
    int taken = 0;
    int next() {
        ++taken;
        if (values.empty()) {
            ADD_FAILURE() << "the show drew more random numbers than scripted";
            return 0;
        }
        int v = values.front();
        values.pop_front();
        return v;
    }
};

class Show : public NoGLXDisplay {
protected:
    void SetUp() override {
        NoGLXDisplay::SetUp();
        testing::internal::CaptureStdout();
        window = new ProbeWindow(BRect(0, 0, 319, 239));
        testing::internal::GetCapturedStdout();
        window->SetShowSeams([this] { return script.next(); }, 1000);
        window->Cube()->SetDrawStep([](GLCube&) {});
    }
    void TearDown() override {
        window->Lock();
        window->Quit();
        NoGLXDisplay::TearDown();
    }
    // Plays frames as the render loop would until the cube is idle.
    bool run_action_to_end() {
        GLCube* cube = window->Cube();
        for (int frame = 0; frame < 200000 && cube->GetCurrentAction() != 0; ++frame) {
            cube->Update(200);
            cube->Draw();
            snooze(200);
        }
        return cube->GetCurrentAction() == 0;
    }
    // Ends a running action by replacing the cube with a new, idle one.
    void drop_action() {
        window->ReplaceCube(new GLCube());
        window->Cube()->SetDrawStep([](GLCube&) {});
    }
    ProbeWindow* window = nullptr;
    Script script;
};

TEST_F(Show, ScrambleSolvePauseThenDrawnStep) {
    window->NextMove() = 3;
    GLCube* cube = window->Cube();

    window->SelectAction();
    EXPECT_EQ(cube->GetCurrentAction(), 2) << "the first step is a scramble";
    EXPECT_EQ(window->NextMove(), 2);
    for (int i = 0; i < 5; ++i) window->SelectAction();  // changes nothing while it runs
    EXPECT_EQ(cube->GetCurrentAction(), 2);
    EXPECT_EQ(window->NextMove(), 2);
    ASSERT_TRUE(run_action_to_end());
    EXPECT_FALSE(cube->IsSolved());

    window->SelectAction();
    EXPECT_EQ(cube->GetCurrentAction(), 3) << "a scramble is followed by a solve";
    EXPECT_EQ(window->NextMove(), 1);
    window->SelectAction();
    EXPECT_EQ(window->NextMove(), 1) << "nothing changes while the solve runs";
    ASSERT_TRUE(run_action_to_end());
    EXPECT_TRUE(cube->IsSolved());

    window->SelectAction();
    EXPECT_EQ(cube->GetCurrentAction(), 0) << "the solve is followed by a pause";
    EXPECT_EQ(window->NextMove(), 0);

    script.values = {2};
    window->SelectAction();
    EXPECT_EQ(cube->GetCurrentAction(), 25) << "after the pause a drawn step: 2 % 5 + 3 = pattern 2";
    EXPECT_EQ(window->NextMove(), 1);
    EXPECT_EQ(script.taken, 1) << "no random number before the pause ended";
}

// What a step drawn after a pause starts, by the scripted numbers.
struct DrawnCase {
    std::deque<int> randoms;
    int action;
    int next_move;
};
const DrawnCase kDrawnCases[] = {
    // randoms   action  next
    {{0},        2,      2},  // scramble, then a solve
    {{5},        2,      2},
    {{1},        24,     1},  // pattern 1
    {{2},        25,     1},  // pattern 2
    {{8},        26,     1},  // pattern 3
    {{4, 0},     18,     1},  // random turn: rotate_up
    {{4, 1},     19,     1},  // rotate_down
    {{9, 2},     20,     1},  // rotate_left
    {{4, 3},     21,     1},  // rotate_right
    {{4, 4},     16,     1},  // front clockwise
    {{4, 11},    17,     1},  // front counterclockwise
};

TEST_F(Show, DrawnStepsStartTheirActions) {
    for (const DrawnCase& c : kDrawnCases) {
        window->NextMove() = 0;
        script.values = c.randoms;
        script.taken = 0;
        window->SelectAction();
        EXPECT_EQ(window->Cube()->GetCurrentAction(), c.action) << "randoms " << c.randoms.front();
        EXPECT_EQ(window->NextMove(), c.next_move) << "randoms " << c.randoms.front();
        EXPECT_EQ(script.taken, int(c.randoms.size())) << "randoms " << c.randoms.front();
        drop_action();
    }
}

TEST_F(Show, NeverStartsResetPattern4CompositeTurnsOrOtherLayerTurns) {
    std::set<int> started;
    for (int step = 0; step < 5; ++step)
        for (int turn = 0; turn < 6; ++turn) {
            window->NextMove() = 0;
            script.values = {step + 5 * turn, turn + 6 * step};
            window->SelectAction();
            const int code = window->Cube()->GetCurrentAction();
            if (code != 0) started.insert(code);
            drop_action();
        }
    const std::set<int> allowed = {2, 24, 25, 26, 16, 17, 18, 19, 20, 21};
    EXPECT_EQ(started, allowed);
}

}  // namespace
