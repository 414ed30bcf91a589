#include "platform/wayland/egl_config.h"

#include "platform/gl/multisample.h"

namespace {

// The requirements by choose_egl_config's `preferred`.
struct EglConfigRow {
    int exact_channel_bits;  // 0: any
    int min_channel_bits;
    int min_depth_bits;
};
constexpr EglConfigRow kEglConfigs[] = {
    // exact  min  depth
    {0, 1, 1},   // 0: plainer fallback
    {8, 8, 24},  // 1: preferred
};

// True when the configuration meets `row`.
bool fits(const EglConfigInfo& c, const EglConfigRow& row) {
    if (!c.window || !c.opengl || !c.rgb) return false;
    for (int bits : {c.red, c.green, c.blue}) {
        if (bits < row.min_channel_bits) return false;
        if (row.exact_channel_bits && bits != row.exact_channel_bits) return false;
    }
    return c.depth >= row.min_depth_bits;
}

// What a configuration costs beyond the need of `samples_wanted` samples a
// pixel; lower is cheaper.
long cost(const EglConfigInfo& c, int samples_wanted) {
    const int deep_colour = c.red + c.green + c.blue > 24 ? c.red + c.green + c.blue - 24 : 0;
    long total = 0;
    for (int value : {sample_shortfall(c.samples, samples_wanted), c.depth, c.stencil, c.alpha, deep_colour}) total = total * 256 + value;
    return total;
}

}  // namespace

int choose_egl_config(const std::vector<EglConfigInfo>& configs, bool preferred, int samples_wanted) {
    const EglConfigRow& row = kEglConfigs[preferred ? 1 : 0];
    int best = -1;
    for (int i = 0; i < int(configs.size()); ++i) {
        if (!fits(configs[i], row)) continue;
        if (best < 0 || cost(configs[i], samples_wanted) < cost(configs[best], samples_wanted)) best = i;
    }
    return best;
}
