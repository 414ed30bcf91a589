/*
 * Picks a framebuffer configuration through GLX, makes a context on it, and handles that context's
 * binding, swapping and back-buffer age. choose_glx_config asks for what a row demands, reads the
 * extras of each candidate with a visual and takes the cheapest; create_glx_context makes a
 * context from that choice, and GlxContext owns it once adopted. Swap records that a frame went
 * out, and BackAge relies on that record where GLX reports no ages.
 */
#include "platform/x11/glx_context.h"

#include "platform/gl/gl_strings.h"
#include "platform/gl/multisample.h"

#include <X11/Xutil.h>

#ifndef GLX_SWAP_METHOD_OML
#define GLX_SWAP_METHOD_OML 0x8060
#define GLX_SWAP_COPY_OML 0x8062
#endif
#ifndef GLX_BACK_BUFFER_AGE_EXT
#define GLX_BACK_BUFFER_AGE_EXT 0x20F4
#endif

namespace {

constexpr GLConfigRow kGLConfigs[] = {
    //  channel  depth  direct_only
    {1, 1, false},  // 0: plainer fallback
    {8, 24, true},  // 1: preferred
};
// gl_config_row indexes the table with 0 or 1, so both the count and the order of the rows matter.
static_assert(sizeof(kGLConfigs) / sizeof(kGLConfigs[0]) == 2, "one row per InitializeGL choice");

// The extras of configuration `c` as GLX reports them.
GLConfigExtras config_extras(Display* d, GLXFBConfig c) {
    GLConfigExtras e{0, 0, 0, 0};
    int sample_buffers = 0;
    glXGetFBConfigAttrib(d, c, GLX_SAMPLE_BUFFERS, &sample_buffers);
    if (sample_buffers > 0) glXGetFBConfigAttrib(d, c, GLX_SAMPLES, &e.samples);
    glXGetFBConfigAttrib(d, c, GLX_DEPTH_SIZE, &e.depth_bits);
    glXGetFBConfigAttrib(d, c, GLX_STENCIL_SIZE, &e.stencil_bits);
    glXGetFBConfigAttrib(d, c, GLX_ACCUM_RED_SIZE, &e.accum_red_bits);
    int swap_method = 0;
    // The return code counts too: a GLX that does not know this attribute refuses it, and the
    // configuration is then taken not to keep its back buffer.
    e.keeps_back = glXGetFBConfigAttrib(d, c, GLX_SWAP_METHOD_OML, &swap_method) == Success &&
                   swap_method == GLX_SWAP_COPY_OML;
    return e;
}

// Asks for swap interval 1 on `drawable` (of screen `screen`) through
// whichever swap-control extension GLX offers there.
void request_swap_interval_1(Display* gl, int screen, Window drawable) {
    const char* ext = glXQueryExtensionsString(gl, screen);
    // The EXT call names the drawable, while the MESA and SGI calls take only the interval and act
    // on the current context, so the context must be bound by now.
    if (has_extension(ext, "GLX_EXT_swap_control")) {
        auto f = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (f) f(gl, drawable, 1);
    } else if (has_extension(ext, "GLX_MESA_swap_control")) {
        auto f = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (f) f(1);
    } else if (has_extension(ext, "GLX_SGI_swap_control")) {
        auto f = reinterpret_cast<PFNGLXSWAPINTERVALSGIPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
        if (f) f(1);
    }
}

}  // namespace

const GLConfigRow& gl_config_row(bool preferred) { return kGLConfigs[preferred ? 1 : 0]; }

// GLX treats the size attributes as minimums, so a row asking for 1 bit also matches deeper
// configurations. None ends the list.
std::vector<int> fbconfig_attributes(const GLConfigRow& row) {
    return {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
            GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, row.channel_bits,
            GLX_GREEN_SIZE, row.channel_bits, GLX_BLUE_SIZE, row.channel_bits, GLX_DEPTH_SIZE,
            row.depth_bits, None};
}

long fbconfig_cost(const GLConfigExtras& e, int samples_wanted) {
    const int values[] = {sample_shortfall(e.samples, samples_wanted), e.depth_bits, e.stencil_bits,
                          e.accum_red_bits};
    long cost = 0;
    // Each value is a base-256 digit, so an earlier one outweighs all later ones while they stay
    // below 256. No shortfall, depth 24, stencil 8 and no accumulation give 1574912; depth 32
    // without stencil gives 2097152 and loses.
    for (int value : values) cost = cost * 256 + value;
    return cost;
}

int cheapest_config(const std::vector<GLConfigExtras>& candidates, int samples_wanted) {
    int best = -1;
    long best_cost = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const long cost = fbconfig_cost(candidates[i], samples_wanted);
        // With equal costs where only the second and third candidates keep the back buffer, the
        // second replaces the first and the third does not replace the second.
        const bool keeps_instead = best >= 0 && cost == best_cost && candidates[i].keeps_back &&
                                   !candidates[size_t(best)].keeps_back;
        if (best < 0 || cost < best_cost || keeps_instead) {
            best = int(i);
            best_cost = cost;
        }
    }
    return best;
}

bool choose_glx_config(Display* gl, int screen, const GLConfigRow& row, int samples_wanted, bool keep_back,
                       GlxChoice* choice) {
    int error_base = 0, event_base = 0;
    if (!glXQueryExtension(gl, &error_base, &event_base)) return false;
    const std::vector<int> attributes = fbconfig_attributes(row);
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(gl, screen, attributes.data(), &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        return false;
    }
    // GLX lists deeper depth buffers first; the cheapest configuration that
    // meets the row draws the same picture (a 32-bit depth buffer costs
    // Mesa's software renderer a good part of every frame).  Only those
    // with a visual can be drawn on a window.
    std::vector<GLXFBConfig> usable;
    // The three vectors grow together, so one index finds a candidate's configuration, extras and
    // visual.
    std::vector<GLConfigExtras> extras;
    std::vector<XVisualInfo> visuals;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* vi = glXGetVisualFromFBConfig(gl, configs[i]);
        if (!vi) continue;
        usable.push_back(configs[i]);
        extras.push_back(config_extras(gl, configs[i]));
        // Clearing the flag takes it out of the tie-break and makes the reported choice say false
        // as well.
        if (!keep_back) extras.back().keeps_back = false;
        visuals.push_back(*vi);
        XFree(vi);
    }
    // This frees only the array; the configuration handles copied into `usable` stay valid.
    XFree(configs);
    const int best = cheapest_config(extras, samples_wanted);
    // No candidate had a visual. Like the earlier failures, this leaves *choice untouched.
    if (best < 0) return false;
    choice->config = usable[size_t(best)];
    choice->visual = visuals[size_t(best)].visualid;
    choice->depth = visuals[size_t(best)].depth;
    choice->keeps_back = extras[size_t(best)].keeps_back;
    return true;
}

std::string glx_renderer_name(Display* gl, int screen) {
    if (!has_extension(glXQueryExtensionsString(gl, screen), "GLX_MESA_query_renderer")) return "";
    auto query = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererStringMESA")));
    const char* name = query ? query(gl, screen, 0, GLX_RENDERER_DEVICE_ID_MESA) : nullptr;
    return name ? name : "";
}

GLXContext create_glx_context(Display* gl, const GlxChoice& choice, const GLConfigRow& row) {
    GLXContext ctx = glXCreateNewContext(gl, choice.config, GLX_RGBA_TYPE, nullptr, True);
    if (!ctx && !row.direct_only) ctx = glXCreateNewContext(gl, choice.config, GLX_RGBA_TYPE, nullptr, False);
    return ctx;
}

void GlxContext::Adopt(GLXContext ctx, int screen, bool keeps_back) {
    if (ctx_) glXDestroyContext(gl_, ctx_);
    ctx_ = ctx;
    screen_ = screen;
    swap_setup_done_ = false;
    keeps_back_ = keeps_back;
    swapped_ = false;
}

void GlxContext::Destroy(bool connection_alive) {
    // The pointer is cleared even when the connection is gone, so later calls to Bind, Swap or
    // Destroy do nothing.
    if (ctx_ && connection_alive) glXDestroyContext(gl_, ctx_);
    ctx_ = nullptr;
}

void GlxContext::Bind(Window drawable) {
    if (ctx_) glXMakeCurrent(gl_, drawable, ctx_);
}

void GlxContext::Unbind() {
    if (ctx_) glXMakeCurrent(gl_, None, nullptr);
}

void GlxContext::Swap(Window drawable) {
    if (!ctx_) return;
    if (!swap_setup_done_) {
        // Set before the request, so the interval is asked for once per adopted context, whether
        // or not GLX grants it.
        swap_setup_done_ = true;
        request_swap_interval_1(gl_, screen_, drawable);
    }
    glXSwapBuffers(gl_, drawable);
    swapped_ = true;
}

int GlxContext::BackAge(Window drawable) {
    if (!ctx_) return 0;
    // The extension string is searched once and the answer kept, also across Adopt.
    if (age_extension_ < 0)
        age_extension_ = has_extension(glXQueryExtensionsString(gl_, screen_), "GLX_EXT_buffer_age") ? 1 : 0;
    if (age_extension_ == 1) {
        // An age of 0 means the buffer's content is undefined and nothing in it can be reused.
        unsigned int age = 0;
        glXQueryDrawable(gl_, drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
        return int(age);
    }
    // Without the extension the age is 1 only when swaps copy and one has happened since Adopt or
    // DrawableRemade; before that the buffer holds no earlier frame.
    return keeps_back_ && swapped_ ? 1 : 0;
}
