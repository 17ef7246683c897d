#pragma once
// The fixture of the targets whose readers make device objects: the graphics device opened
// headless (single-threaded, no present target) once per process, as the game opens it, with
// every renderer resource type registered.

// Opens the device; false (logged to stderr) when it cannot be made.
bool OpenFuzzGraphics();

class cResource;

// Loads the resource and releases it again, as a holder of the texture would.
void LoadAndRelease(cResource& resource);
