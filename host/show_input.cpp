#include "host/show_input.h"

namespace {

// The keysyms that end a show in a window (X's and XKB's numbers).
constexpr uint32 kKeyLowerQ = 0x0071;
constexpr uint32 kKeyUpperQ = 0x0051;
constexpr uint32 kKeyEscape = 0xff1b;

}  // namespace

bool input_ends_show(const GLInput& input, bool fullscreen) {
    if (input.kind == GLInputKind::Close) return true;
    if (fullscreen) return true;
    return input.kind == GLInputKind::Key &&
           (input.keysym == kKeyLowerQ || input.keysym == kKeyUpperQ || input.keysym == kKeyEscape);
}
