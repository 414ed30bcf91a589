// The frame-rate overlay's figures: the two lines' text, when they are
// taken, and what they say for a given run of frames and CPU time.
#include "platform/gl/frame_overlay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FrameFigures, LineTexts) {
    EXPECT_EQ(fps_line(30.0), "FPS: 30.0");
    EXPECT_EQ(fps_line(59.94), "FPS: 59.9");
    EXPECT_EQ(load_line(12.34), "Load: 12.3%");
    EXPECT_EQ(load_line(1500.0), "Load: 1500.0%");
}

// A run of frames every `frame_us`, the process using `cpu_per_frame_us` of
// CPU between two frames; the lines after `frames` frames.
struct RunCase {
    bigtime_t frame_us;
    bigtime_t cpu_per_frame_us;
    int frames;
    const char* text;  // "" before the first figures
};
const RunCase kRunCases[] = {
    // frame   cpu    frames  text
    {40000,    5000,  25,     ""},                            // under a second since the first frame
    {40000,    5000,  26,     "FPS: 25.0\nLoad: 12.5%"},      // 25 frames over 1.0 s after the first
    {20000,    20000, 51,     "FPS: 50.0\nLoad: 100.0%"},     // a whole core
    {100000,   500,   11,     "FPS: 10.0\nLoad: 0.5%"},
    {40000,    5000,  45,     "FPS: 25.0\nLoad: 12.5%"},      // kept until the next second is full
};

TEST(FrameFigures, FiguresOfARun) {
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(std::to_string(c.frame_us) + " us a frame, " + std::to_string(c.frames) + " frames");
        FrameFigures figures;
        bigtime_t now = 5000000, cpu = 700000;
        int took = 0;
        for (int i = 0; i < c.frames; ++i) {
            if (figures.FrameShown(now, [&] { return cpu; })) ++took;
            now += c.frame_us;
            cpu += c.cpu_per_frame_us;
        }
        EXPECT_EQ(figures.Text(), c.text);
        EXPECT_EQ(took, c.text[0] ? 1 : 0);
    }
}

TEST(FrameFigures, AGapWithoutFramesKeepsTheFiguresAndStartsAFreshCount) {
    FrameFigures figures;
    bigtime_t now = 1000000, cpu = 0;
    auto frame = [&](bigtime_t step, bigtime_t cpu_step) {
        now += step;
        cpu += cpu_step;
        return figures.FrameShown(now, [&] { return cpu; });
    };
    figures.FrameShown(now, [&] { return cpu; });
    for (int i = 0; i < 25; ++i) frame(40000, 4000);
    ASSERT_EQ(figures.Text(), "FPS: 25.0\nLoad: 10.0%");
    // Half a second of frames, then the show's two-second pause: the next
    // frame starts a new count instead of counting the pause.
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(frame(40000, 4000));
    EXPECT_FALSE(frame(2000000, 1000));
    EXPECT_EQ(figures.Text(), "FPS: 25.0\nLoad: 10.0%") << "kept while no frame is shown";
    // Ten frames a second from here: a second later the figures say so.
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(frame(100000, 20000));
    EXPECT_TRUE(frame(100000, 20000));
    EXPECT_EQ(figures.Text(), "FPS: 10.0\nLoad: 20.0%");
}

TEST(FrameFigures, ReadsTheCpuOnlyWhenItCounts) {
    FrameFigures figures;
    int reads = 0;
    bigtime_t now = 1000000;
    for (int i = 0; i < 51; ++i, now += 40000)
        figures.FrameShown(now, [&] {
            ++reads;
            return bigtime_t(0);
        });
    EXPECT_EQ(reads, 3) << "at the count's start and at each of two figures";
}

}  // namespace
