// The engine in one include: what the game may use.
#pragma once

#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/base.h"
#include "engine/director.h"
#include "engine/jvm.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/render_texture.h"
#include "engine/store.h"
#include "engine/texture.h"
