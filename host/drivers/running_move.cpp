// Reading a boat's running move off its actions.
#include "host/drivers/running_move.h"

using namespace eng;

const MoveTo* runningMove(Node* node) {
    for (Action* a : node->getActions()) {
        if (auto* m = dynamic_cast<MoveTo*>(a)) return m;
        if (auto* s = dynamic_cast<Sequence*>(a))
            if (auto* m = dynamic_cast<MoveTo*>(s->current())) return m;
    }
    return nullptr;
}
