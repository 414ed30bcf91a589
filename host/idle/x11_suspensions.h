// Which clients of an X server hold its screen saver suspended
// (XScreenSaverSuspend, as video players do).  The server answers no
// question about it, so the suspend requests of every client are followed
// through the RECORD extension, on a connection of their own, from the
// start on: a suspension made before is not seen.  A client's suspensions
// end with it, as the server ends them: the holders still there are asked
// for (X-Resource) only when it matters, so that clients coming and going
// wake nobody.
#ifndef QUINDLE_HOST_IDLE_X11_SUSPENSIONS_H
#define QUINDLE_HOST_IDLE_X11_SUSPENSIONS_H

#include <X11/Xlib.h>
#include <functional>
#include <map>
#include <string>

class X11Suspensions {
public:
    // Follows the suspend requests on the server `display_name` names,
    // whose MIT-SCREEN-SAVER requests have the major opcode `saver_opcode`;
    // ok() tells whether the server lets it.  `lost` is called, and must
    // not return, when one of its connections breaks.
    X11Suspensions(const std::string& display_name, int saver_opcode, std::function<void()> lost);
    ~X11Suspensions();
    X11Suspensions(const X11Suspensions&) = delete;
    X11Suspensions& operator=(const X11Suspensions&) = delete;

    bool ok() const { return data_ != nullptr; }
    // Whether some client holds the saver suspended now.
    bool any();

    // For the connections' exit handlers: calls `lost`.
    void lost() { lost_(); }
    // For the recording's callback: one recorded request or client's end.
    void on_record(int category, unsigned long client, const unsigned char* data, unsigned long length);

private:
    // Reads what the recording connection has.
    void read();

    Display* control_ = nullptr;  // makes and ends the recording
    Display* data_ = nullptr;     // receives it
    unsigned long context_ = 0;
    int saver_opcode_ = 0;
    std::function<void()> lost_;
    bool started_ = false;               // the server records
    bool clients_known_ = false;         // X-Resource lists the clients
    std::map<unsigned long, int> held_;  // client id base -> suspensions
    unsigned watch_ = 0;                 // the GLib watch of data_
};

#endif
