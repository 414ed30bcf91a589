/*
 * Supplies the base behaviour of a saver module that overrides nothing: InitCheck and StartSaver
 * report success, the void hooks have empty bodies, SaveState reports an error, and the
 * constructor stores just the image id.
 */
#include "platform/kits/screensaver.h"

BScreenSaver::BScreenSaver(BMessage*, image_id image) : image_(image) {}

BScreenSaver::~BScreenSaver() = default;

status_t BScreenSaver::InitCheck() { return B_OK; }

status_t BScreenSaver::StartSaver(BView*, bool) { return B_OK; }

void BScreenSaver::StopSaver() {}

void BScreenSaver::Draw(BView*, int32) {}

void BScreenSaver::DirectConnected(direct_buffer_info*) {}

void BScreenSaver::DirectDraw(int32) {}

void BScreenSaver::StartConfig(BView*) {}

void BScreenSaver::StopConfig() {}

void BScreenSaver::SupplyInfo(BMessage*) const {}

void BScreenSaver::ModulesChanged(const BMessage*) {}

status_t BScreenSaver::SaveState(BMessage*) const { return B_ERROR; }
