// Engine start and shutdown: the process-wide services every game needs whatever it
// draws, and the graphics defaults. The game calls EngineInit before its first engine
// frame update and EngineShutdown after its last; the resource managers are the game's
// to create and delete.
#pragma once

// Creates what is missing of the frame timer, the console, the memory-block guard, the
// fast-load cache and the animator-event ring, and keeps what exists; sets the transform
// slots, the identity matrix and the default mode, and starts the clock last.
void EngineInit();
// Stops a running loading screen's thread (the screen stays the game's), then deletes
// the services and leaves their pointers null. The console goes even when it was made
// before the game's start.
void EngineShutdown();
