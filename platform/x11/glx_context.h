// The GL window's GLX side: which framebuffer configuration it asks for,
// the cheapest one that meets that, and the context made from it.  The
// context lives on the window's GL connection, which only the thread that
// holds the context (see ContextHandover) touches.
#ifndef QUINDLE_PLATFORM_X11_GLX_CONTEXT_H
#define QUINDLE_PLATFORM_X11_GLX_CONTEXT_H

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

// Framebuffer configurations, by InitializeGL's first argument.
struct GLConfigRow {
    int channel_bits;  // at least this many bits for red, green and blue
    int depth_bits;    // at least this many bits of depth buffer
    bool direct_only;  // refuse an indirect context
};
// The row for InitializeGL's first argument: nonzero the preferred one, 0
// the plainer fallback.
const GLConfigRow& gl_config_row(bool preferred);

// The attribute list that asks GLX for `row`: RGBA, double-buffered, a
// depth buffer, drawable on a window with a TrueColor visual.
std::vector<int> fbconfig_attributes(const GLConfigRow& row);

// What a configuration has beyond what the drawing needs.
struct GLConfigExtras {
    int samples, depth_bits, stencil_bits, accum_red_bits;
    // A swap copies the back buffer and leaves it as it was
    // (GLX_SWAP_COPY_OML).
    bool keeps_back = false;
};
// How much a configuration costs to draw with when `samples_wanted`
// samples a pixel are asked for (0: no multisampling): the samples' distance
// from that first (see sample_shortfall), then depth, stencil and
// accumulation bits; lower is cheaper.
long fbconfig_cost(const GLConfigExtras& extras, int samples_wanted = 0);
// The index of the cheapest of `candidates` for `samples_wanted` (of equals
// the first that keeps its back buffer, else the first), -1 when there are
// none.  A driver without a multisampled configuration gives one without.
int cheapest_config(const std::vector<GLConfigExtras>& candidates, int samples_wanted = 0);

// A chosen configuration and the visual that a window drawn on with it
// must have.
struct GlxChoice {
    GLXFBConfig config = nullptr;
    VisualID visual = 0;
    int depth = 0;
    bool keeps_back = false;  // a swap leaves the back buffer as it was
};
// Chooses the cheapest configuration for `samples_wanted` samples a pixel
// that meets `row` on screen `screen` and has a visual (with `keep_back`,
// of equals one that keeps its back buffer; without, none is taken to keep
// it); false when the display has no GLX or none fits.
bool choose_glx_config(Display* gl, int screen, const GLConfigRow& row, int samples_wanted, bool keep_back,
                       GlxChoice* choice);
// The name of the renderer of screen `screen`, as GL_RENDERER gives it,
// without a current context (GLX_MESA_query_renderer); "" where GLX does
// not offer that (drivers other than Mesa's, which are all GPUs).
std::string glx_renderer_name(Display* gl, int screen);
// A new context on `choice`: direct, or indirect when the row allows it and
// no direct one can be had; null when neither.
GLXContext create_glx_context(Display* gl, const GlxChoice& choice, const GLConfigRow& row);

// The window's context.  Every call from the thread that holds it.
class GlxContext {
public:
    GlxContext() = default;
    GlxContext(const GlxContext&) = delete;
    GlxContext& operator=(const GlxContext&) = delete;

    // The GL connection the context lives on; set once, before Adopt.
    void SetConnection(Display* gl) { gl_ = gl; }
    bool Exists() const { return ctx_ != nullptr; }
    // Takes `ctx`, made for screen `screen` on a configuration that keeps
    // its back buffer across swaps or not, in place of the current context
    // (destroyed); the swap is set up again at the next Swap.
    void Adopt(GLXContext ctx, int screen, bool keeps_back);
    // Destroys the context (when `connection_alive`: a broken connection
    // cannot carry the request).
    void Destroy(bool connection_alive);
    // Makes the context current on `drawable` for the calling thread.
    void Bind(Window drawable);
    // Leaves the calling thread without a current context (also on a
    // broken connection: a direct context needs no reply to let go).
    void Unbind();
    // Shows the back buffer of `drawable`; the first swap after Adopt asks
    // for swap interval 1 where GLX offers it.
    void Swap(Window drawable);
    // The age of `drawable`'s back buffer (GLBackend::BufferAge), bound on
    // the calling thread: GLX_EXT_buffer_age's where GLX offers it, else 1
    // after a swap on a configuration that keeps its back buffer.
    int BackAge(Window drawable);
    // The drawable's buffers were made anew (resized): its content is lost.
    void DrawableRemade() { swapped_ = false; }

private:
    Display* gl_ = nullptr;
    GLXContext ctx_ = nullptr;
    int screen_ = 0;
    bool swap_setup_done_ = false;
    bool keeps_back_ = false;
    bool swapped_ = false;       // a swap since Adopt or DrawableRemade
    int age_extension_ = -1;     // GLX_EXT_buffer_age: -1 not yet asked
};

#endif
