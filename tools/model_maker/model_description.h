#pragma once
// Model descriptions: textured quads (named mesh nodes) and motion tracks of keyframes, written
// as a gscene file from the format's tables.
//
//   <model>
//     <quad name="vase" texture="vase" size="96 160" pivot="48 160"/>
//     <track name="pulse">
//       <key time="0" translation="0 0 0" rotation="0" scale="0 0 0" color="1 1 1 1"/>
//       ...
//     </track>
//   </model>
//
// A quad is `size` pixels (width, height) of its texture, placed so that the pivot (pixels from
// the picture's top-left corner) lies at the node's origin; world y points up, so the picture's
// top row has the largest y. Track keys: time in seconds, ascending; translation is an offset
// from the rest position, rotation degrees about z, scale is added to the object's own scale
// (0 0 0 keeps it), color replaces the object's colour (red, green, blue, alpha). A channel
// given on one key of a track is given on every key of it.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

struct cQuadDescription {
    std::string name;
    std::string texture;
    float width = 0.0f, height = 0.0f;
    float pivotX = 0.0f, pivotY = 0.0f;
    // The share of the picture the quad shows from its top left corner: one cell of a control's
    // grid of looks, which the control picks by its texture offset.
    float cellU = 1.0f, cellV = 1.0f;
};

struct cTrackKeyDescription {
    float time = 0.0f;
    cVector3 translation;
    float rotation = 0.0f; // degrees about z
    cVector3 scale;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct cTrackDescription {
    std::string name;
    bool translation = false, rotation = false, scale = false, color = false;
    std::vector<cTrackKeyDescription> keys;
};

struct cModelDescription {
    std::vector<cQuadDescription> quads;
    std::vector<cTrackDescription> tracks;
};

// Whether a texture of that name exists; the model maker asks its texture folders.
using tTextureKnown = std::function<bool(const std::string&)>;

// False with "<file>:<line>: <why>" in `error` on a syntax error, an unknown element or
// attribute, a missing or malformed value, a texture that `known` does not know, a size of 0
// or less, a duplicate name, a track without keys or with keys out of time order.
bool ReadModelDescription(const std::string& text, const std::string& file, const tTextureKnown& known,
                          cModelDescription& model, std::string& error);

// The gscene file: one FVF position + one texture set vertex buffer holding four vertices per
// quad, one shared index buffer of the two triangles, one mesh node and one part per quad, and
// the motion tracks with their keys.
std::string WriteModelGScene(const cModelDescription& model);
