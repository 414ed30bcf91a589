// The real module, built with a factory whose show starts with its pause,
// made ten minutes long: tests reach the show's pause at once instead of
// through a whole scramble and solve.
#include "module/quindle.h"

namespace {
constexpr bigtime_t kLongPause = 600000000;
}  // namespace

int32 saverVersionID = 0;

BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image) {
    ShowState pause_first;
    pause_first.next_move = 1;
    ShowSeams seams;
    seams.pause_us = kLongPause;
    return new Quindle(message, image, pause_first, seams);
}
