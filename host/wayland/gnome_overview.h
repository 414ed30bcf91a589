// GNOME Shell's Overview, which GNOME opens after login and on the
// Super key: a full-screen window mapped while it is open becomes a
// thumbnail inside it (the top bar and the dash showing, keys going into
// its search box).  A full-screen show closes it first, through the
// Shell's OverviewActive property on the session bus, the one way the
// Shell gives a client.
#ifndef QUINDLE_HOST_WAYLAND_GNOME_OVERVIEW_H
#define QUINDLE_HOST_WAYLAND_GNOME_OVERVIEW_H

// True when $XDG_CURRENT_DESKTOP names GNOME (it may list several
// desktops, "ubuntu:GNOME").
bool gnome_session();

// Closes the Overview if the Shell shows it, waiting up to `timeout_ms`
// for the Shell to say it is closed.  False when no Shell answered (no
// session bus, another desktop) or it stayed open; nothing is printed.
bool close_gnome_overview(int timeout_ms);

#endif
