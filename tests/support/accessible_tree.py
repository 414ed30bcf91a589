#!/usr/bin/python3
# Test support: what a screen reader reads of a window, through AT-SPI.
# Usage: accessible_tree.py TITLE SECONDS
# Waits up to SECONDS for an application on the accessibility bus (of the
# session bus in DBUS_SESSION_BUS_ADDRESS) to show a frame named TITLE, then
# prints one line per object under it, tab-separated:
#   role  name  states (checked, showing, ...; comma-separated)  text  value  labelled-by names (" | ")
# Exit status 1 when no such frame came in time.
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The interfaces' getters are all this needs, deprecated or not.
warnings.simplefilter("ignore", DeprecationWarning)

STATES = {Atspi.StateType.CHECKED: "checked", Atspi.StateType.SHOWING: "showing",
          Atspi.StateType.FOCUSED: "focused", Atspi.StateType.SENSITIVE: "sensitive"}


def frame_titled(title):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        for k in range(app.get_child_count()):
            window = app.get_child_at_index(k)
            if window is not None and window.get_name() == title:
                return window
    return None


def line(node):
    states = node.get_state_set()
    shown = ",".join(name for state, name in STATES.items() if states.contains(state))
    text = ""
    value = ""
    try:
        t = node.get_text_iface()
        if t is not None:
            text = t.get_text(0, t.get_character_count())
    except Exception:
        pass
    try:
        v = node.get_value_iface()
        if v is not None:
            value = "%g" % v.get_current_value()
    except Exception:
        pass
    labels = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                labels.append(relation.get_target(i).get_name())
    fields = [node.get_role_name(), node.get_name(), shown, text, value, " | ".join(labels)]
    return "\t".join(f.replace("\t", " ").replace("\n", " ") for f in fields)


def walk(node, out):
    out.append(line(node))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, out)


def main():
    title, seconds = sys.argv[1], float(sys.argv[2])
    deadline = time.monotonic() + seconds
    while True:
        try:
            window = frame_titled(title)
            if window is not None:
                out = []
                walk(window, out)
                print("\n".join(out))
                return 0
        except gi.repository.GLib.Error:
            pass
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)


sys.exit(main())
