#include "host/idle/show_rule.h"

unsigned ShowRule::maybe_start() {
    if (showing_ || inhibited() || locked()) return kNothing;
    showing_ = true;
    return kStartShow;
}

unsigned ShowRule::end() {
    if (!showing_) return kNothing;
    showing_ = false;
    return kEndShow;
}

unsigned ShowRule::on(Event event, unsigned holder) {
    const unsigned bit = 1u << (holder & 31u);
    switch (event) {
        case Event::Idle:
            return maybe_start();
        case Event::Active:
            // The user is back, wherever the desktop saw it.
            return end();
        case Event::UserActivity:
            return end() | kRestartDelay;
        case Event::InhibitOn:
            inhibits_ |= bit;
            return kNothing;
        case Event::InhibitOff: {
            const bool was = inhibited();
            inhibits_ &= ~bit;
            if (!was || inhibited()) return kNothing;
            // Quiet under an inhibitor is not idleness: the delay counts
            // from its end.
            return kRestartDelay;
        }
        case Event::LockOn:
            // The lock wins: nothing of the show stays in its way.
            locks_ |= bit;
            return end();
        case Event::LockOff: {
            const bool was = locked();
            locks_ &= ~bit;
            if (!was || locked()) return kNothing;
            // Unlocking took input: the delay counts from now.
            return kRestartDelay;
        }
        case Event::DelayChanged:
            return kRestartDelay;
        case Event::ShowEnded:
            showing_ = false;
            return kNothing;
    }
    return kNothing;
}
