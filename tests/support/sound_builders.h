#pragma once
// Sound files built in code for the sound tests and benchmarks: the content tools' writers
// (RIFF/WAVE from the chunk tables, Ogg Vorbis through libvorbisenc). An includer links
// curio_tools_media.
#include "tests/support/byte_builder.h"
#include "tools/media/sound_encoding.h"
