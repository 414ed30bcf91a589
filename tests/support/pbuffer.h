// Test support: an offscreen GLX context (a pbuffer of a given size, RGB
// with 8 bits a channel) current on the calling thread, on $DISPLAY or,
// without one, on a private Xvfb that lives as long as the object.
#ifndef QUINDLE_TESTS_PBUFFER_H
#define QUINDLE_TESTS_PBUFFER_H

#include <memory>
#include <string>

class PrivateXServer;

class OffscreenGL {
public:
    // depth_bits 0 asks for a framebuffer without a depth buffer.
    OffscreenGL(int width, int height, int depth_bits);
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    // True when the context is current; otherwise error() says why not.
    bool ok() const { return current_; }
    const std::string& error() const { return error_; }

private:
    struct Glx;
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<Glx> glx_;
    bool current_ = false;
    std::string error_;
};

#endif
