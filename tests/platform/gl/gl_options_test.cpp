// Only a window that holds GL options hands them to the GL windows opened
// over its views; any other window (a toolkit's, the kit's own) gives the
// defaults.
#include <gtest/gtest.h>

#include "platform/gl/gl_options.h"

namespace {

BRect frame() { return BRect(0, 0, 99, 99); }

class HoldingWindow : public BWindow, public GLOptionsHolder {
public:
    explicit HoldingWindow(const GLWindowOptions& gl) : BWindow(frame(), "holding"), gl_(gl) {}
    const GLWindowOptions& GLOptions() const override { return gl_; }

private:
    GLWindowOptions gl_;
};

TEST(GLOptions, OnlyAHoldingWindowHandsItsOptionsOn) {
    GLWindowOptions gl;
    gl.parent_xid = 0x2a00007;
    gl.frame_rate_overlay = true;
    gl.frame_delay_us = 20000;
    gl.wayland = true;
    gl.wayland_output = "HEADLESS-2";
    HoldingWindow holding(gl);
    const GLWindowOptions handed = gl_options_for(&holding);
    EXPECT_EQ(handed.parent_xid, gl.parent_xid);
    EXPECT_TRUE(handed.frame_rate_overlay);
    EXPECT_EQ(handed.frame_delay_us, gl.frame_delay_us);
    EXPECT_TRUE(handed.wayland);
    EXPECT_EQ(handed.wayland_output, gl.wayland_output);

    BWindow plain(frame(), "plain");
    const GLWindowOptions defaults = gl_options_for(&plain);
    EXPECT_EQ(defaults.parent_xid, 0u);
    EXPECT_FALSE(defaults.frame_rate_overlay);
    EXPECT_FALSE(defaults.wayland);
    const GLWindowOptions none = gl_options_for(nullptr);
    EXPECT_EQ(none.parent_xid, 0u);
    EXPECT_FALSE(none.wayland);
}

}  // namespace
