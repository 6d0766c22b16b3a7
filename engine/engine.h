// The engine in one include: everything a game may use. Each header here is the engine's public
// face; engine/internal/ holds its own machinery, which a game cannot include.
#pragma once

#include "engine/actions.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/base.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/jvm.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/node.h"
#include "engine/particles.h"
#include "engine/render_texture.h"
#include "engine/sprite.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "engine/transition.h"
