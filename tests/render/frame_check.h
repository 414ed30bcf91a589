// Test helper: what one frame of the cube showed, and a check of a run of
// frames against the seven states of every announced move (the turn drawn
// growing from 0 to 90 degrees before the facelets change, the result drawn
// unturned before the next move starts).
#ifndef QUINDLE_TESTS_RENDER_FRAME_CHECK_H
#define QUINDLE_TESTS_RENDER_FRAME_CHECK_H

#include "probe_cube.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// What one frame showed.
struct Frame {
    Facelets facelets;
    Angles angles;
    bool animating;
    bool stable;  // the facelets did not change while the frame was drawn
};

// The nine angles as text.
inline std::string show(const Angles& a) {
    std::ostringstream s;
    for (float x : a) s << x << ' ';
    return s.str();
}

// Checks the frames against the seven states of every announced move,
// starting from `start`; a move's first turned frame must show it below
// `first_turn_limit` degrees.  Returns an empty string or the first fault.
inline std::string check_frames(const std::vector<Frame>& frames, const std::vector<int>& codes, Facelets start,
                                float first_turn_limit = 10) {
    enum Phase { IDLE, TURNING, TURNED } phase = IDLE;
    Facelets state = start;
    size_t next = 0;
    float last = 0;
    int turning_frames = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        std::string at = "frame " + std::to_string(i) + ", move " + std::to_string(next) + ": ";
        if (!f.stable) return at + "the facelets changed while the frame was drawn";
        bool turned = false;
        for (float a : f.angles) turned = turned || (f.animating && a != 0);
        if (f.facelets != state) {
            if (next >= codes.size()) return at + "facelets changed without an announced move";
            if (phase != TURNED) return at + "facelets changed before the turn was drawn at 90 degrees";
            if (turning_frames < 2) return at + "the turn was not drawn growing from 0";
            state = apply_move(state, codes[next]);
            if (f.facelets != state) return at + "facelets are not the move's permutation";
            if (turned || f.animating) return at + "the result was not drawn unturned: " + show(f.angles);
            ++next;
            phase = IDLE;
            last = 0;
            turning_frames = 0;
            continue;
        }
        if (!turned) {
            if (phase != IDLE) return at + "an unturned frame of the old facelets during a turn";
            continue;
        }
        if (next >= codes.size()) return at + "slices turn with no move announced";
        Turn t = turn_of(codes[next]);
        float magnitude = std::fabs(f.angles[t.first]);
        for (int k = 0; k < 9; ++k) {
            bool moving = k >= t.first && k < t.first + t.count;
            float a = f.angles[k];
            if (!moving && a != 0) return at + "a slice of another move turns: " + show(f.angles);
            if (moving && (a * t.sign <= 0 || std::fabs(a) > 90))
                return at + "wrong direction or beyond 90: " + show(f.angles);
            if (moving && std::fabs(a) != magnitude) return at + "whole-cube slices not in lockstep: " + show(f.angles);
        }
        if (phase == IDLE && magnitude >= first_turn_limit) return at + "the turn did not start near 0: " + show(f.angles);
        if (magnitude < last) return at + "the turn went backwards: " + show(f.angles);
        last = magnitude;
        ++turning_frames;
        phase = magnitude == 90 ? TURNED : TURNING;
    }
    if (phase != IDLE) return "the last move never completed";
    if (next != codes.size())
        return std::to_string(codes.size() - next) + " announced moves never showed their result";
    return "";
}

#endif
