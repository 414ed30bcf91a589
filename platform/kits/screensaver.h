// Screen-saver kit: the base class of a loadable screen-saver module.  The
// host builds the module through the module's exported factory
// (`instantiate_screen_saver`) and drives it through these hooks; every hook
// has a harmless default, so a module overrides only what it needs.
#ifndef QUINDLE_PLATFORM_KITS_SCREENSAVER_H
#define QUINDLE_PLATFORM_KITS_SCREENSAVER_H

#include "platform/kits/defs.h"

class BMessage;
class BView;

// What a direct-drawing saver learns about the frame buffer.  Our hosts
// never give direct access, so DirectConnected is not called by them.
struct direct_buffer_info {
    void* bits = nullptr;
    int32 bytes_per_row = 0;
    uint32 bits_per_pixel = 0;
    BRect window_bounds;
};

class BScreenSaver {
public:
    // settings: the stored settings the host read for the module (the base
    // keeps no reference to it); image: the id the host gave the module.
    BScreenSaver(BMessage* settings, image_id image);
    virtual ~BScreenSaver();

    // B_OK when the module was built correctly (the default).
    virtual status_t InitCheck();
    // Starts the saver in `view`; preview is true for a small preview.
    // B_OK to run (the default), anything else to refuse.
    virtual status_t StartSaver(BView* view, bool preview);
    // Ends the running saver; the default does nothing.
    virtual void StopSaver();
    // Draws frame `frame` (counted from 0) into `view`; the default draws
    // nothing, leaving the host's black background.
    virtual void Draw(BView* view, int32 frame);
    // Direct frame-buffer access; the defaults do nothing.
    virtual void DirectConnected(direct_buffer_info* info);
    virtual void DirectDraw(int32 frame);
    // Shows the module's settings in the host's panel view, and takes them
    // away again; the defaults add nothing and remove nothing.
    virtual void StartConfig(BView* view);
    virtual void StopConfig();
    // Lets the module describe itself into `info`; the default adds nothing.
    virtual void SupplyInfo(BMessage* info) const;
    // The host's list of modules changed; the default ignores it.
    virtual void ModulesChanged(const BMessage* info);
    // Writes the settings to keep into `into`; the default has none to keep
    // and returns B_ERROR, so the host stores nothing for the module.
    virtual status_t SaveState(BMessage* into) const;

    // Microseconds between two Draw calls that the module asks for; the
    // host may draw less often but not more often.  Default 50000 (20/s).
    bigtime_t TickSize() const { return tick_size_; }
    void SetTickSize(bigtime_t size) { tick_size_ = size; }
    image_id Image() const { return image_; }

    BScreenSaver(const BScreenSaver&) = delete;
    BScreenSaver& operator=(const BScreenSaver&) = delete;

private:
    image_id image_;
    bigtime_t tick_size_ = 50000;
};

// The module's factory, exported under this name with C linkage.
typedef BScreenSaver* (*instantiate_screen_saver_func)(BMessage* settings, image_id image);

#endif
