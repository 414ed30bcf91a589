// What one frame of the cube costs on the software renderer: the drawing
// into a 1920x1080 (and a 64x64) framebuffer object (so that no frame is copied to the X
// server, as a pbuffer's would be at every glFinish), the whole frame
// cleared, with
// llvmpipe rasterising on the drawing thread (LP_NUM_THREADS=0, as the
// program sets it).  CPU milliseconds per frame (the process's), for the
// reference drawing with its depth buffer, the same drawing with the depth
// buffer's clear and test left out (what the depth buffer alone costs; the
// picture is wrong), the show's drawing (handed the view on the CPU each
// frame, as the window does), and the clear alone; each at rest, with the
// top layer and the middle slice turned, and mid whole-cube turn.
//
// Needs an X display with GLX ($DISPLAY, or Xvfb started privately).
#include <benchmark/benchmark.h>

#include "pbuffer.h"
#include "render/gl_matrix.h"
#include "render/glcube.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The frame sizes: the full-screen frame, and one so small that what is
// left is the cost of sending the geometry and state.
struct Size {
    int width, height;
};
constexpr Size SIZES[] = {{1920, 1080}, {64, 64}};

// A cube whose slices the benchmark sets.
class PosedCube : public GLCube {
public:
    // Turns the angle group (0 rows, 1 columns, 2 sections) slices given
    // by `mask` (bit 0 first slice) to `degrees`; no mask: at rest.
    void pose(int group, int mask, float degrees) {
        std::atomic<float>* groups[] = {row_angle, column_angle, section_angle};
        for (auto* g : groups)
            for (int i = 0; i < 3; ++i) g[i] = 0;
        for (int i = 0; i < 3; ++i)
            if (mask & (1 << i)) groups[group][i] = degrees;
        animating = mask != 0;
    }
};

enum Drawing { REFERENCE, REFERENCE_NO_DEPTH, SHOW, CLEAR_ONLY };

struct Pose {
    int group, mask;
    float degrees;
};
constexpr Pose POSES[] = {{0, 0, 0}, {0, 1, -30}, {1, 2, 45}, {2, 7, -45}};

// A context on a small pbuffer drawing into a framebuffer object of the
// given size, with a depth buffer or without.
class Target {
public:
    Target(Size size, bool depth) : gl_(16, 16, 0) {
        if (!gl_.ok()) {
            error_ = gl_.error();
            return;
        }
        auto get = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
        auto gen_framebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
        auto bind_framebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
        auto gen_renderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
        auto bind_renderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
        auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
        auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
        auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
        if (!gen_framebuffers || !bind_framebuffer || !gen_renderbuffers || !bind_renderbuffer || !storage ||
            !attach || !status) {
            error_ = "no framebuffer objects";
            return;
        }
        GLuint fbo, buffers[2];
        gen_framebuffers(1, &fbo);
        bind_framebuffer(GL_FRAMEBUFFER, fbo);
        gen_renderbuffers(2, buffers);
        bind_renderbuffer(GL_RENDERBUFFER, buffers[0]);
        storage(GL_RENDERBUFFER, GL_RGBA8, size.width, size.height);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        if (depth) {
            bind_renderbuffer(GL_RENDERBUFFER, buffers[1]);
            storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.width, size.height);
            attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        }
        if (status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) error_ = "framebuffer object incomplete";
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    OffscreenGL gl_;
    std::string error_;
};

// One target at a time (each is a context of its own).
Target* context(int size, bool depth) {
    static std::unique_ptr<Target> target;
    static int key = -1;
    const int wanted = 2 * size + (depth ? 1 : 0);
    if (key != wanted) {
        target.reset();
        target = std::make_unique<Target>(SIZES[size], depth);
        key = wanted;
    }
    return target.get();
}

void frame(benchmark::State& state) {
    const Drawing drawing = Drawing(state.range(0));
    const Pose& pose = POSES[state.range(1)];
    const bool depth = drawing == REFERENCE;
    const Size size = SIZES[state.range(2)];
    Target* gl = context(int(state.range(2)), depth);
    if (!gl->ok()) {
        state.SkipWithError(gl->error().c_str());
        return;
    }
    PosedCube cube;
    cube.pose(pose.group, pose.mask, pose.degrees);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glShadeModel(GL_SMOOTH);
    if (depth) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, size.width, size.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = double(size.width) / size.height;
    gluPerspective(40.0, aspect, 1.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    // The same view on the CPU, as the display window hands it to the cube
    // every frame.
    view_geometry::FrameView view;
    view.modelview = gl_matrix::rotate<float>(
        gl_matrix::rotate<float>(gl_matrix::translate<float>(gl_matrix::identity(), 0, 0, -20), 20, 1, 0, 0), -20,
        0, 1, 0);
    view.projection = gl_matrix::perspective<float>(40.0, aspect, 1.0, 40.0);
    const int viewport[4] = {0, 0, size.width, size.height};
    std::copy(viewport, viewport + 4, view.viewport);
    for (auto _ : state) {
        glClear(depth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(0, 0, -20);
        glRotatef(20, 1, 0, 0);
        glRotatef(-20, 0, 1, 0);
        cube.SetView(view);
        if (drawing == SHOW)
            cube.draw_cube();
        else if (drawing != CLEAR_ONLY)
            cube.draw_cube_reference();
        glFinish();
    }
    state.counters["frames"] = double(state.iterations());
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"drawing", "pose", "size"});
    for (int d : {REFERENCE, REFERENCE_NO_DEPTH, SHOW})
        for (int p = 0; p < int(sizeof POSES / sizeof POSES[0]); ++p) b->Args({d, p, 0});
    b->Args({CLEAR_ONLY, 0, 0});
    for (int d : {REFERENCE, SHOW})
        for (int p : {0, 2}) b->Args({d, p, 1});
}

BENCHMARK(frame)->Apply(arguments)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // As the program does: llvmpipe rasterises on the drawing thread.
    setenv("LP_NUM_THREADS", "0", 1);
    std::printf("drawing: 0 reference, 1 reference without depth buffer (picture wrong), 2 show, 3 clear only;\n"
                "pose: 0 at rest, 1 top layer at -30, 2 middle column at 45, 3 whole cube at -45 about z;\n"
                "size: 0 1920x1080, 1 64x64 (what is left is sending geometry and state)\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
