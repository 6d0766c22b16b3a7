// ALSA's own error lines, kept off a player's terminal.
//
// With no sound server and no sound card, SDL's probe of ALSA makes the ALSA library print about
// nine "ALSA lib ..." lines to stderr before SDL reports the one failure the backend passes on. SDL
// loads the library at run time; loading it first and giving it an error handler of ours makes those
// lines appear only when the program runs verbose. Costs one dlopen, once.
#pragma once

namespace eng::sdl {

// Call before SDL's audio starts. Does nothing where the ALSA library is not installed.
void quietAlsa();

}  // namespace eng::sdl
