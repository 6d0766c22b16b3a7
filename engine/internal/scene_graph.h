// A number that changes whenever the scene graph changes in a way that can reorder the nodes with
// input listeners or hide them: a child with children or listeners added or removed, a visibility
// change of such a node, a listener node entering or leaving the stage, a listener added, removed
// or switched, the running scene replaced. Adding a childless node without listeners (a boat)
// changes nothing. Input dispatch keeps its listener order while the number stays. O(1).
// Engine code only.
#pragma once

namespace eng {

long sceneGraphGeneration();
void sceneGraphChanged();

}  // namespace eng
