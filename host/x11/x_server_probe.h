// Whether an X server answers at all, asked within a time bound before
// Xlib is given the display: Xlib waits for ever for a server that accepts
// the connection and then says nothing (or drips, or never finishes).
#ifndef QUINDLE_HOST_X11_X_SERVER_PROBE_H
#define QUINDLE_HOST_X11_X_SERVER_PROBE_H

#include "platform/kits/defs.h"

#include <string>

// How long the server of the display may take to answer a connection.
constexpr bigtime_t kXAnswerBudget = 5000000;

// What the server made of a connection's opening.
enum class XAnswer {
    Answered,  // a whole reply (a refusal too), or no connection at all
    Late,      // connected, and no whole reply within the budget
    Garbled,   // not a reply, or more bytes than one before any request
};

// Connects to the display `name` ($DISPLAY's value) as Xlib would (a local
// display by its abstract or file socket, a remote one by TCP), sends the
// connection's opening and waits up to `budget` microseconds for the
// server's whole reply, which may be a refusal (this opening carries no
// authorisation).  Answered too when no connection could be made (Xlib
// then says why in its own failure) or the name is not one it reads.
XAnswer x_server_answer(const char* name, bigtime_t budget);

// The line for a display `shown` (from `source`, "$DISPLAY" or
// "--display") whose server gave `answer` other than Answered.
std::string x_answer_failure(XAnswer answer, const std::string& shown, const char* source);

#endif
