// Multisampling of the GL window's picture: how many samples a pixel asks
// for, and how far a framebuffer configuration is from that, for the GLX
// and EGL configuration choices alike.
#ifndef QUINDLE_PLATFORM_GL_MULTISAMPLE_H
#define QUINDLE_PLATFORM_GL_MULTISAMPLE_H

// The samples a pixel gets with antialiasing on: enough to smooth the
// cube's edges; more cost a software renderer far more and show little.
constexpr int kAntialiasSamples = 4;

// How far a configuration with `samples` samples a pixel is from `wanted`
// (0: none), lower is better: exactly `wanted` is 0, fewer are the nearer
// the more they have, and any number above `wanted` comes after every
// number up to it (as many as one asked for, or the most a driver offers
// up to that, never more).
constexpr int sample_shortfall(int samples, int wanted) {
    return samples <= wanted ? wanted - samples : samples;
}

#endif
