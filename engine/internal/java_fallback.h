// The program's side of JavaFallback (engine/jvm.h): how a desktop shares a picture and opens a link
// when no Java VM runs. Program and tests only.
#pragma once

#include <functional>
#include <string>

namespace eng::javaless {

// Sets (or, with empty functions, clears) what the bridge's share and open calls do without Java.
// Both are called on the game thread.
void set(std::function<void(const std::string& path, const std::string& link)> share,
         std::function<void(const std::string& link)>                          open);

}  // namespace eng::javaless
