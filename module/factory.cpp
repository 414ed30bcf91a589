// The module's exported entry points: the factory the host looks up by
// name and the version word.
#include "module/quindle.h"

int32 saverVersionID = 0;

BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image) { return new Quindle(message, image); }
