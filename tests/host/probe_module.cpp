// A module that draws nothing and tells, on standard output, the rotation
// speed "Rots" of the settings message the host built it with: the one
// thing the host decides about the show's speed (the module turns it into
// the window's speed factor, which the module's own tests check).
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"

#include <cstdio>

namespace {
class ProbeSaver : public BScreenSaver {
public:
    using BScreenSaver::BScreenSaver;
};
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int32 saverVersionID = 0;

__attribute__((visibility("default"))) BScreenSaver* instantiate_screen_saver(BMessage* settings, image_id image) {
    int32 rots = 0;
    if (settings->FindInt32("Rots", &rots) == B_OK) std::printf("Rots %d\n", int(rots));
    else std::printf("Rots none\n");
    std::fflush(stdout);
    return new ProbeSaver(settings, image);
}
}
