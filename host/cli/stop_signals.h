// SIGINT, SIGTERM and SIGHUP end a run as closing its window does: the frame loop stops at its next
// step, what the run was asked to write is written, the store and the window's place are kept, and a
// temporary data folder is removed. A second signal of the three ends the process at once, for a
// run that does not stop. A signal the program was started with ignored (nohup) stays ignored.
//
// The handler only notes the signal; the run reads the note once a step. Costs one sigaction a
// signal at start and a flag read a step.
#pragma once

// Takes the three signals. Called before the run makes anything to clean up, and again once the Java
// VM has started (HotSpot takes them for its own shutdown, which would end the process under the
// frame loop); SDL leaves a signal alone that already has a handler.
void catchStopSignals();
// A stop signal came (and the run is to end).
bool stopAsked();
