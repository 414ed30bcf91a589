/*
 * Keeps only the newest picture, under a mutex: Publish overwrites it and TakeNewer copies it out,
 * so a slow viewer skips frames instead of queueing them. Size and seen state go the other way:
 * the setters store them and tell the listener, which reads them with Wanted. Listener and frame
 * hook run after the lock is released, so both may call back into this object.
 */
#include "platform/gl/offscreen_frames.h"

#include <algorithm>

OffscreenFrames::OffscreenFrames(int width, int height) : width_(std::max(1, width)), height_(std::max(1, height)) {}

void OffscreenFrames::SetSize(int width, int height) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        width = std::max(1, width);
        height = std::max(1, height);
        // Compared after clamping: asking for 0 x 0 when the size is 1 x 1 tells nobody.
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
    }
    changed();
}

void OffscreenFrames::SetSeen(bool seen) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (seen == seen_) return;
        seen_ = seen;
    }
    changed();
}

void OffscreenFrames::changed() {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        listener = listener_;
    }
    if (listener) listener();
}

bool OffscreenFrames::TakeNewer(OffscreenPicture* into) const {
    std::lock_guard<std::mutex> hold(mutex_);
    // A fresh picture has number 0, as latest_ does until the first Publish.
    if (latest_.number <= into->number) return false;
    *into = latest_;
    return true;
}

uint64 OffscreenFrames::Count() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return latest_.number;
}

void OffscreenFrames::Listen(std::function<void()> changed) {
    std::lock_guard<std::mutex> hold(mutex_);
    listener_ = std::move(changed);
}

void OffscreenFrames::Wanted(int* width, int* height, bool* seen) const {
    std::lock_guard<std::mutex> hold(mutex_);
    *width = width_;
    *height = height_;
    *seen = seen_;
}

void OffscreenFrames::Publish(const uint32* rows, int width, int height) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        latest_.width = width;
        latest_.height = height;
        latest_.pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            // Flips the rows: at height 3, y = 0 reads input row 2, the top one.
            const uint32* from = rows + size_t(height - 1 - y) * size_t(width);
            uint32* to = latest_.pixels.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) to[x] = from[x] & 0x00ffffffu;
        }
        ++latest_.number;
    }
    if (frame_hook_) frame_hook_();
}
