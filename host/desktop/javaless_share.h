// Share and More on a desktop without a Java VM (no Java runtime installed, or --no-java).
//
// The bridge's share and open calls find no VM, take their failure path and then reach the
// program through JavaFallback (engine/jvm.h). Sharing keeps the screenshot the game just saved as
// a new file in the player's pictures folder, named as the Java side names it ("Skerrow level 3 -
// 4200 - 2026-12-23 14.05.12.jpg", " -2" … when taken), and tells the player where. More hands the
// link, http or https only, to the desktop's opener (xdg-open) as one argument, without a shell,
// and tells the player when that fails. Headless runs keep their pictures in the data folder's
// pictures/ and never open a link. When a VM runs, the Java side does all this and none of it runs.
#pragma once

#include <string>

#include "host/loader/game_library.h"

// Makes the bridge's share and open calls work without Java from now on. desktop: a window (not
// headless); dataDir: the game's data folder, where the screenshot is written; levelView: where
// the running level is read from, for the picture's name.
void shareWithoutJava(bool desktop, const std::string& dataDir, GameLibrary::LevelViewQuery levelView);

// The parts, for tests.
// Copies the whole JPEG at source into folder as "<baseName>.jpg" (" -2", " -3" … when the name is
// taken; never over an existing file or through a link) and returns the new file's path; "" with
// a reason in error when source is not a whole JPEG of at most 64 MB or the file cannot be written.
std::string keepPicture(const std::string& source, const std::string& folder, const std::string& baseName,
                        std::string& error);
// "Skerrow level 3 - 4200 - 2026-12-23 14.05.12": the game (only letters, digits, spaces and
// dashes of it; left out when empty) and the local time `when`.
std::string pictureName(const std::string& game, long long when);
// An absolute http or https link with a host, of printable ASCII: all the opener is ever given.
bool isWebLink(const std::string& link);
