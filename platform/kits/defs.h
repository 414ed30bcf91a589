// Basic types, status codes and geometry shared by our stand-ins of the
// platform kits (kernel, application, interface and GL window).
#ifndef QUINDLE_PLATFORM_KITS_DEFS_H
#define QUINDLE_PLATFORM_KITS_DEFS_H

#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;  // microseconds
// A wait with no time limit.
constexpr bigtime_t B_INFINITE_TIMEOUT = 0x7fffffffffffffffLL;
typedef int32 sem_id;
typedef int32 thread_id;
typedef int32 image_id;
typedef uint32 type_code;

// Status codes.  Every failure is negative.
constexpr status_t B_OK = 0;
constexpr status_t B_NO_ERROR = 0;
constexpr status_t B_ERROR = -1;
constexpr status_t B_NO_MEMORY = -2147483646;
constexpr status_t B_BAD_VALUE = -2147483643;
constexpr status_t B_TIMED_OUT = -2147483639;
constexpr status_t B_INTERRUPTED = -2147483638;
constexpr status_t B_BAD_SEM_ID = -2147454976;
constexpr status_t B_NO_MORE_SEMS = -2147454975;
constexpr status_t B_BAD_THREAD_ID = -2147463168;
constexpr status_t B_NO_MORE_THREADS = -2147463167;
constexpr status_t B_BAD_INDEX = -2147483641;
constexpr status_t B_BAD_TYPE = -2147483636;
constexpr status_t B_NAME_NOT_FOUND = -2147454969;
constexpr status_t B_NAME_IN_USE = -2147454970;

constexpr int32 B_NORMAL_PRIORITY = 10;

// Four-character codes, e.g. 'rots', as a 32-bit value.
constexpr uint32 four_cc(char a, char b, char c, char d) {
    return (uint32(uint8(a)) << 24) | (uint32(uint8(b)) << 16) | (uint32(uint8(c)) << 8) | uint32(uint8(d));
}

constexpr uint32 B_QUIT_REQUESTED = four_cc('_', 'Q', 'R', 'Q');

struct rgb_color {
    uint8 red, green, blue, alpha;
};

// A rectangle with inclusive right and bottom edges: a view of 300 x 160
// pixels has Bounds() (0, 0, 299, 159), and Width() = right - left.
struct BRect {
    float left = 0, top = 0, right = -1, bottom = -1;
    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr bool operator==(const BRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const BRect& o) const { return !(*this == o); }
};

#endif
