// How the process ends when the game asks it to (Application::endProcess: the title's back key).
//
// The engine is a library and never exits the process: the program that runs it says how. Without
// that, the request is only noted, and the frame runner ends the run right after the input that
// made it (in-process tests, the browser's page). However the program's way ends the process, the
// store's file is closed on the way out (an exit handler of the store's), so no -wal or -shm stays.
// Program and frame runner only.
#pragma once

namespace eng::process {

// The program's way to end the process with a status (null: only note the request).
void setEnd(void (*end)(int status));
// The game asked to end the process and the program's way returned (or there is none).
bool endRequested();

}  // namespace eng::process
