// Forbidden: the program reaches the game only through its load hook and exported entry functions.
#include "app/settings.h"
