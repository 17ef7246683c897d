#pragma once
// The loaded form of a scene description: eight flat arrays (strings, string offsets, nodes,
// matrices, colours, animation speeds, properties, clips) whose records are also the records
// of the packed layout. Nodes and clips point back at their data so that a holder of a bare
// record can resolve its strings and ranges.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

struct cSceneData;
struct cSceneClip;

// Shader requirement of a node ("shader_req").
enum eShaderRequirement : uint32_t {
    SHADER_REQUIREMENT_NONE = 0,
    SHADER_REQUIREMENT_MUST_BE = 1,
    SHADER_REQUIREMENT_MUST_NOT_BE = 2,
};

struct cSceneColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

struct cSceneAnimationSpeed {
    int32_t m_name = -1;  // string index
    float m_speed = 1.0f;
};

struct cSceneProperty {
    int32_t m_name = -1;   // string index
    int32_t m_value = -1;  // string index
};

// One object description (72 bytes). Ranges are half-open; node 0 is the root.
struct cSceneNode {
    // Fills the record's back-pointer and reserved words; written as 0, set after every load.
    cSceneData* m_sceneData = nullptr;
    uint32_t m_firstChild = 0;
    uint32_t m_endChild = 0;
    uint32_t m_firstAnimationSpeed = 0;
    uint32_t m_endAnimationSpeed = 0;
    uint32_t m_firstProperty = 0;
    uint32_t m_endProperty = 0;
    uint32_t m_firstClip = 0;
    uint32_t m_endClip = 0;
    int32_t m_name = 0;
    int32_t m_type = 0;
    int32_t m_model = 0;
    int32_t m_motion = 0;
    uint32_t m_matrix = 0;
    uint32_t m_color = 0;
    uint32_t m_shaderRequirement = 0;
    uint8_t m_visible = 0;
    uint8_t m_enabled = 0;
    uint8_t m_padding[2] = {0, 0};

    // Resolved strings ("" for none, and for a record without data). Valid while the data lives.
    const char* GetName() const;
    const char* GetType() const;
    const char* GetModel() const;
    const char* GetMotion() const;
    const cMatrix& GetMatrix() const;
    const cSceneColor& GetColor() const;
    uint32_t GetChildCount() const { return m_endChild - m_firstChild; }
    // i below GetChildCount().
    const cSceneNode& GetChild(uint32_t i) const;
    const cSceneAnimationSpeed* AnimationSpeedsBegin() const;
    const cSceneAnimationSpeed* AnimationSpeedsEnd() const;
    const cSceneProperty* PropertiesBegin() const;
    const cSceneProperty* PropertiesEnd() const;
    const cSceneClip* ClipsBegin() const;
    const cSceneClip* ClipsEnd() const;
};

// One "add_motion" element (32 bytes).
struct cSceneClip {
    cSceneData* m_sceneData = nullptr;  // as in cSceneNode
    int32_t m_name = -1;                // string index
    float m_first = 0.0f;
    float m_last = 0.0f;
    float m_length = 0.0f;
    uint32_t m_loop = 0;
    uint32_t m_reserved = 0;

    const char* GetName() const;
};

// The records are copied to and from the packed layout as they lie in memory; the back-pointer
// occupies the layout's back-pointer and reserved words.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(void*) == 8);
static_assert(sizeof(cSceneNode) == 72 && offsetof(cSceneNode, m_firstChild) == 8 &&
              offsetof(cSceneNode, m_name) == 40 && offsetof(cSceneNode, m_visible) == 68);
static_assert(sizeof(cSceneClip) == 32 && offsetof(cSceneClip, m_name) == 8);
static_assert(sizeof(cSceneColor) == 16 && sizeof(cSceneAnimationSpeed) == 8 && sizeof(cSceneProperty) == 8);

struct cSceneData {
    std::vector<char> m_strings;  // every string followed by one zero byte
    std::vector<uint32_t> m_stringOffsets;
    std::vector<cSceneNode> m_nodes;
    std::vector<cMatrix> m_matrices;
    std::vector<cSceneColor> m_colors;
    std::vector<cSceneAnimationSpeed> m_animationSpeeds;
    std::vector<cSceneProperty> m_properties;
    std::vector<cSceneClip> m_clips;

    // The string of a string index; "" for -1, for an index outside the offset table and for an
    // offset that does not lead to a terminated string inside the pool.
    const char* GetString(int32_t index) const;
    // Node 0, or null when the node table is empty.
    const cSceneNode* GetRootNode() const { return m_nodes.empty() ? nullptr : &m_nodes[0]; }
    // Points every node and clip at this data.
    void SetBackPointers();
};
