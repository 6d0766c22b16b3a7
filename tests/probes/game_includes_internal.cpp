// Forbidden: the game uses the engine's public face only, never its machinery.
#include "engine/internal/safe_file.h"
