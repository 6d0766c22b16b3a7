// The window's place between runs: a small text file "window" in the player's data folder, read
// when a window opens and written when it closes.
//
//   # Skerrow's window as it was last closed
//   x 120
//   y 64
//   width 1280
//   height 960
//   frame 1 20 1 5          (left, top, right, bottom edges of the window manager's frame)
//   full-screen 0
//   maximized 0
//
// The file is the player's, so it is read as untrusted: at most 4 KB, one known key and whole
// numbers in range a line, each key once; anything else and the whole file is ignored (the window
// then opens as a first window does). Written whole through the safe writer. A name taken by what
// is no file (a FIFO, which would hold the writer at the program's end until a reader came, a
// device, a folder) is said in one line at the start and left alone.
#pragma once

#include <string>

#include "engine/internal/platform.h"

// The file's name in the data folder.
constexpr const char* kWindowFile = "window";

// The remembered place in text (known false when there is none or the text is not a window file).
eng::WindowPlace parseWindowPlace(const std::string& text);
// The text of a place (empty for a place that is not known).
std::string windowPlaceText(const eng::WindowPlace& place);

// Reads <folder>/window; a missing, unreadable, oversized or malformed file is no place.
eng::WindowPlace readWindowPlace(const std::string& folder);
// Writes <folder>/window; false with a reason in error.
bool writeWindowPlace(const std::string& folder, const eng::WindowPlace& place, std::string& error);

// The run's window, to be kept in folder when the run ends, however it ends (the program's end,
// or the game ending the process); keepWindow() writes it, once, and says why it could not only
// when verbose (a lost window place costs the player nothing but the size).
void watchWindow(const eng::Platform* platform, const std::string& folder, bool verbose);
void keepWindow();
