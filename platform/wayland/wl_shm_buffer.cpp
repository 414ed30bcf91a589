/*
 * Fills anonymous shared memory with one colour and shares it with the compositor; the object owns
 * the wl_buffer and the mapping, while the descriptor and the pool last only as long as create().
 */
#include "platform/wayland/wl_shm_buffer.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

std::unique_ptr<WlShmBuffer> WlShmBuffer::create(wl_shm* shm, int width, int height, uint32_t fill) {
    if (!shm || width <= 0 || height <= 0) return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const int fd = memfd_create("quindle-shm", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    // A new memfd has length 0: without this, writing through the mapping would raise SIGBUS.
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<WlShmBuffer> b(new WlShmBuffer);
    b->pixels_ = static_cast<uint32_t*>(map);
    b->bytes_ = bytes;
    b->width_ = width;
    b->height_ = height;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) b->pixels_[i] = fill;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
    b->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory for as long as it lives.
    wl_shm_pool_destroy(pool);
    // The mapping stays valid without the descriptor, and libwayland has duplicated it for the
    // pool request.
    close(fd);
    return b;
}

WlShmBuffer::~WlShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (pixels_) munmap(pixels_, bytes_);
}
