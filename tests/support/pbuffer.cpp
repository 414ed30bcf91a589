/*
 * Sets up offscreen GL drawing in one constructor: find or start an X server, connect, choose a
 * configuration, create the pbuffer and context, and make them current. Each step needs the one
 * before it, so the first failure records its message and returns, leaving ok() false. The
 * destructor undoes whatever part was reached.
 */
#include "pbuffer.h"

#include "wait.h"
#include "xvfb.h"

#include <GL/glx.h>
#include <chrono>
#include <cstdlib>
#include <thread>

struct OffscreenGL::Glx {
    Display* display = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
};

OffscreenGL::OffscreenGL(int width, int height, int depth_bits) : glx_(std::make_unique<Glx>()) {
    const char* env = std::getenv("DISPLAY");
    std::string name;
    if (env && *env) {
        name = env;
    } else {
        // The screen size here has no bearing on the pbuffer, which takes its own width and height
        // below.
        server_ = std::make_unique<PrivateXServer>(640, 480);
        if (!server_->ok()) {
            error_ = "no DISPLAY and no private Xvfb";
            return;
        }
        name = server_->name();
    }
    // A busy server may turn a connection away now and then; try again
    // for up to about five seconds.
    wait_until([&] { return (glx_->display = XOpenDisplay(name.c_str())) != nullptr; }, std::chrono::seconds(5),
               std::chrono::milliseconds(20));
    if (!glx_->display) {
        error_ = "cannot open display " + name;
        return;
    }
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                              GLX_DEPTH_SIZE, depth_bits, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(glx_->display, DefaultScreen(glx_->display), attributes, &count);
    if (!configs || count == 0) {
        error_ = "no pbuffer framebuffer configuration";
        if (configs) XFree(configs);
        return;
    }
    // glXChooseFBConfig sorts the smallest depth buffer that fits first;
    // without one asked for, take a configuration that truly has none.
    GLXFBConfig config = configs[0];
    // The loop runs only for depth_bits 0. Starting bits at -1 keeps a failed query from passing
    // as "no depth buffer"; if nothing matches, the first configuration stays.
    for (int i = 0; i < count && depth_bits == 0; ++i) {
        int bits = -1;
        glXGetFBConfigAttrib(glx_->display, configs[i], GLX_DEPTH_SIZE, &bits);
        if (bits == 0) {
            config = configs[i];
            break;
        }
    }
    const int pbuffer_attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
    glx_->pbuffer = glXCreatePbuffer(glx_->display, config, pbuffer_attributes);
    glx_->context = glXCreateNewContext(glx_->display, config, GLX_RGBA_TYPE, nullptr, True);
    // This frees only the array; the chosen configuration was copied out and has served its
    // purpose.
    XFree(configs);
    if (!glx_->pbuffer || !glx_->context) {
        error_ = "cannot create the pbuffer or its context";
        return;
    }
    current_ = glXMakeContextCurrent(glx_->display, glx_->pbuffer, glx_->pbuffer, glx_->context);
    if (!current_) error_ = "cannot make the pbuffer's context current";
}

OffscreenGL::~OffscreenGL() {
    // Without a connection nothing else was created. Otherwise the context is released first,
    // since GLX puts off destroying one that is still current, and the connection closes last. A
    // private server outlives all this, because members are destroyed after this body.
    if (!glx_->display) return;
    glXMakeContextCurrent(glx_->display, None, None, nullptr);
    if (glx_->context) glXDestroyContext(glx_->display, glx_->context);
    if (glx_->pbuffer) glXDestroyPbuffer(glx_->display, glx_->pbuffer);
    XCloseDisplay(glx_->display);
}
