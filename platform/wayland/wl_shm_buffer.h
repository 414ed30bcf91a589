// A wl_buffer in shared memory: XRGB pixels that the client writes and the
// compositor shows.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_SHM_BUFFER_H
#define QUINDLE_PLATFORM_WAYLAND_WL_SHM_BUFFER_H

#include <cstdint>
#include <memory>

struct wl_buffer;
struct wl_shm;

class WlShmBuffer {
public:
    // A width x height XRGB8888 buffer, every pixel `fill`; null when the
    // memory or the buffer cannot be made.
    static std::unique_ptr<WlShmBuffer> create(wl_shm* shm, int width, int height, uint32_t fill);
    // Destroys the buffer and unmaps the memory.
    ~WlShmBuffer();
    WlShmBuffer(const WlShmBuffer&) = delete;
    WlShmBuffer& operator=(const WlShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixels, row after row (stride = width).
    uint32_t* pixels() const { return pixels_; }

private:
    WlShmBuffer() = default;
    wl_buffer* buffer_ = nullptr;
    uint32_t* pixels_ = nullptr;
    size_t bytes_ = 0;
    int width_ = 0, height_ = 0;
};

#endif
