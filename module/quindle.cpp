/*
 * Runs the saver from a private copy of the host's settings, which the constructor brings into
 * range and the configuration view then edits in place. StartSaver only records whether this is a
 * preview; Draw opens the display window and StopSaver closes it. The speed is read from the copy
 * when the window opens, so a later change reaches the display at the next start.
 */
#include "module/quindle.h"

#include "module/configview.h"

#include "platform/gl/gl_options.h"
#include "platform/kits/message.h"
#include "platform/kits/view.h"
#include "platform/kits/window.h"
#include "window/glcubewindow.h"

Quindle::Quindle(BMessage* message, image_id image, ShowState start, ShowSeams show_seams)
    : BScreenSaver(message, image),
      settings(message ? new BMessage(*message) : new BMessage),
      window(nullptr),
      preview(false),
      show_state(start),
      seams(std::move(show_seams)) {
    // The display window draws on its own threads: the host need not call
    // Draw again after frame 0.
    SetTickSize(kNoFurtherTicks);
    int32 rots;
    if (settings->FindInt32(rots_setting::kName, &rots) != B_OK)
        settings->AddInt32(rots_setting::kName, rots_setting::kDefault);
    else if (rots_setting::clamp(rots) != rots)
        settings->ReplaceInt32(rots_setting::kName, rots_setting::clamp(rots));
}

Quindle::~Quindle() { delete settings; }

status_t Quindle::InitCheck() { return B_OK; }

status_t Quindle::StartSaver(BView*, bool preview_flag) {
    preview = preview_flag;
    if (preview) {
        window = nullptr;
        return B_ERROR;
    }
    return B_OK;
}

void Quindle::Draw(BView* view, int32 frame) {
    // Only frame 0 opens the window, once per start, and never for a
    // refused preview.
    if (frame != 0 || window || preview) return;
    BWindow* host = view->Window();
    const GLWindowOptions options = gl_options_for(host);
    if (host) host->Hide();
    // The window gets the address of show_state, so this object must outlive it: StopSaver has to
    // run before destruction.
    window = new GLCubeWindow(view->Bounds(), kWindowTitle, options, &show_state, seams);
    int32 rots;
    if (settings->FindInt32(rots_setting::kName, &rots) != B_OK) rots = kRotsDrawFallback;
    // A stored 6 gives 6 / 10 + 0.5 = 1.1.
    window->speed = rots_to_speed(rots);
}

void Quindle::StopSaver() {
    if (!window) return;
    // Quit must be called with the window locked and deletes the window, so the pointer is just
    // dropped.
    window->Lock();
    window->Quit();
    window = nullptr;
}

void Quindle::StartConfig(BView* view) { view->AddChild(new ConfigView(view->Bounds(), "config", settings)); }

status_t Quindle::SaveState(BMessage* into) const {
    int32 rots;
    if (settings->FindInt32(rots_setting::kName, &rots) != B_OK) rots = kRotsSaveFallback;
    into->AddInt32(rots_setting::kName, rots);
    return B_OK;
}
