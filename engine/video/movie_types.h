#pragma once
// Start-up of the movie system.

#include <string>

// Called once at start-up (the game passes "movie_shader", 0, true; the rate is unused): the
// job queue, destroyed right after the object manager (which it creates when absent), with a
// worker thread when `useWorker` (otherwise decode jobs run inline); the default movie shader
// name, the conversion tables, the resource type "webm" with the alias "webm", and the object
// type "movie_player". Later calls keep the queue and worker that exist (the object type is
// registered again: the newer entry wins).
void RegisterMovieTypes(const std::string& defaultShaderName, int rate, bool useWorker);

// The name given to RegisterMovieTypes; empty before.
const std::string& GetDefaultMovieShaderName();
