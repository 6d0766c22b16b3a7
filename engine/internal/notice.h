// A short notice over the game: "picture saved in …", "the link could not be opened".
//
// The program posts it (from any thread: the Java side's workers post too); the director shows it
// for a few seconds of game time, drawn over the frame after the scene, so it is never a node of a
// game scene and scene dumps do not see it. One notice at a time: a new one replaces the old.
// Costs one text texture per notice; nothing per frame while none is shown.
#pragma once

#include <string>

namespace eng {

struct RenderContext;

// Shows text over the game for `seconds` of game time, from the next frame on. Thread-safe.
void postNotice(const std::string& text, double seconds = 4.0);
// The notice on screen now, or "" (game thread).
std::string shownNotice();

// Director hooks (game thread): start, trace and expire notices each frame; draw the one shown;
// free its texture before the platform closes.
void noticeFrame(double now);
void drawNotice(RenderContext& rc);
void clearNotice();

}  // namespace eng
