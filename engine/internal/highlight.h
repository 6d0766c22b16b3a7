// A ring the program draws around one node of the running scene: the boat a player without a
// pointer is about to tap (host/drivers/key_play.h).
//
// Drawn by the director over the frame, like the keyboard focus's ring and the gamepad's pointer,
// at the node's place in the frame being drawn, so it follows a moving boat exactly; never a node
// of the scene, so dumps do not see it, and not traced: what the game does comes from the tap that
// follows, which is. The node is held while highlighted; a node no longer on the running scene's
// stage shows nothing. Costs nothing while none is set.
#pragma once

namespace eng {

class Node;
struct RenderContext;

// Highlights the node from the next drawn frame on; null takes the highlight away.
void  highlightNode(Node* node);
Node* highlightedNode();

// Director hooks: draw the ring; let go of the node before the platform closes.
void drawHighlight(RenderContext& rc);
void clearHighlight();

}  // namespace eng
