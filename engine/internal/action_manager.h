// The action manager: steps every running action once per frame, for the director.
//
// Nodes register when they get their first action and leave when they have none or go; the manager
// steps them in the order they registered, each node's actions in the order they were run. Engine
// code only (and the program's observers, which read what moves without walking the scene).
#pragma once

#include <cstddef>
#include <vector>

namespace eng {

class Node;

// Steps every running action once per frame (driven by the director).
class ActionManager {
public:
    static void update(float dt);
    // Called by Node: registration of a node that has actions.
    static void   addTarget(Node* node);
    static void   removeTarget(Node* node);
    static size_t targetCount();
    // The nodes that have running actions, in the order they are stepped: what moves this frame,
    // without walking the scene graph. O(1); between frames it holds no null entries.
    static const std::vector<Node*>& targets();
};

}  // namespace eng
