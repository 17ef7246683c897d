#pragma once
// The little-endian byte writers live with the content tools, which write the same formats.
#include "tools/media/byte_builder.h"
