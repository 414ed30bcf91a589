// A test fixture that owns a private X server (so that no other window
// covers the ones it reads back), points $DISPLAY at it and opens a viewer
// connection for screenshots; with an application object for the windows.
#ifndef QUINDLE_TESTS_WINDOW_PRIVATE_SCREEN_H
#define QUINDLE_TESTS_WINDOW_PRIVATE_SCREEN_H

#include <gtest/gtest.h>  // before X11's macros

#include "window_fixture.h"
#include "xvfb.h"

#include <cstdlib>

class PrivateScreen : public ::testing::Test {
protected:
    PrivateScreen(int width, int height) : server(width, height) {}
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.name().c_str(), 1);
        viewer = XOpenDisplay(server.name().c_str());
        ASSERT_NE(viewer, nullptr);
    }
    void TearDown() override {
        if (viewer) XCloseDisplay(viewer);
        viewer = nullptr;
    }

    PrivateXServer server;
    Display* viewer = nullptr;
    BApplication app{"application/x-vnd.quindle-test"};
};

#endif
