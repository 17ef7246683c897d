#pragma once
// The binary 3D scene format "gscene": mesh nodes with their buffers, parts and animation data,
// motion tracks and collision shapes. Files are parsed into plain records (every field read
// little-endian); the 32-bit words the exporter reserved for pointers are kept as read, and the
// way back from a record to its scene is GetGSceneDataOf, outside the records.
//
// Ranges are (first, end) element indices into another section, end exclusive. A loaded
// cGSceneData has been validated: every range, index and string index in it is in bounds.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "platform/gpu/gpu_types.h"

class cDirectXIndexBuffer;
class cDirectXVertexBuffer;
class cStream;

struct cGSceneRange {
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t Size() const { return end > first ? end - first : 0; }
    bool IsEmpty() const { return end <= first; }
};

// Section 8.
struct cGScenePart {
    uint32_t startIndex = 0;
    uint32_t primitiveCount = 0;
    cGSceneRange stageSettings;  // section 9
    cGSceneRange textureNames;   // section 2
};

// Section 9: address modes of one texture stage (3 = CLAMP).
struct cGSceneStageSetting {
    uint32_t addressU = 0;
    uint32_t addressV = 0;
};

// Section 10.
struct cGSceneVector2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Section 13. For texture-frame animations start and end are frame numbers.
struct cGSceneClip {
    enum : uint32_t { kLoop = 1, kStep = 2 };
    uint32_t name = 0;  // string index
    float start = 0.0f;
    float end = 0.0f;
    float length = 0.0f;
    uint32_t flags = 0;
};

// Section 14.
struct cGSceneTextureFrames {
    float uStep = 0.0f;
    float vStep = 0.0f;
    uint32_t frameCount = 0;
    uint32_t columns = 0;  // never 0 in a loaded scene
};

// Section 15.
struct cGSceneMorph {
    cGSceneRange elements;  // section 18
};

// Section 16.
struct cGSceneSkin {
    uint32_t word0 = 0;  // not interpreted
    uint32_t word1 = 0;  // not interpreted
    cGSceneRange bindRecords;  // section 21
    cGSceneRange rootBones;    // section 20
    cGSceneRange channels;     // section 19
};

// Section 18. Kind 0 position, 1 normal, 2 diffuse, 3..10 texture-coordinate sets 1..8; the
// element's value range for key k is section 17 entry firstValueRange + k, pointing into
// section 11 (position, normal) or 10 (texture coordinates).
struct cGSceneMorphElement {
    enum : uint32_t { kPosition = 0, kNormal = 1, kDiffuse = 2, kFirstTexCoord = 3, kLastTexCoord = 10 };
    uint32_t kind = 0;
    uint32_t firstValueRange = 0;
    uint32_t word = 0;  // not interpreted
};

// Section 19.
struct cGSceneChannel {
    uint32_t boneId = 0;
    cGSceneRange scaleKeys;        // section 11
    cGSceneRange rotationKeys;     // section 12
    cGSceneRange translationKeys;  // section 11
};

// Section 20.
struct cGSceneBone {
    uint32_t boneId = 0;
    uint32_t boneIndex = 0;  // slot in the skin's matrix table
    cVector3 restScale;
    cVector3 restTranslation;
    cQuaternion restRotation;
    cGSceneRange children;  // section 20; the bone graph of a loaded scene has no cycles
};

// Section 21.
struct cGSceneBindRecord {
    uint32_t name = 0;         // string index
    cGSceneRange influences;   // section 22
    cMatrix bind;
};

// Section 22. The vertex is relative to the mesh node's first vertex.
struct cGSceneInfluence {
    uint32_t vertex = 0;
    float weight = 0.0f;
};

// Section 3.
struct cGSceneMeshNode {
    enum : uint32_t { kNoAnimation = 0, kMorph = 1, kTextureFrames = 2, kSkeleton = 3 };
    uint32_t sceneWord = 0;  // the file's pointer word, kept as read
    uint32_t name = 0;       // string index
    cVector3 boundsMin;
    cVector3 boundsMax;
    cGSceneRange parts;          // section 8
    uint32_t animationKind = 0;
    uint32_t animationData = 0;  // section 15, 14 or 16 by kind
    cGSceneRange clips;          // section 13
    cGSceneRange keyTimes;       // section 7
    uint32_t vertexBuffer = 0;
    uint32_t firstVertex = 0;
    uint32_t endVertex = 0;
    uint32_t indexBuffer = 0;
    uint32_t firstIndex = 0;
    uint32_t endIndex = 0;

    uint32_t VertexCount() const { return endVertex > firstVertex ? endVertex - firstVertex : 0; }
    // No parts and empty vertex and index ranges: such a node may carry any buffer index.
    bool HasGeometry() const { return !parts.IsEmpty() || endVertex > firstVertex || endIndex > firstIndex; }
};

// Section 4.
struct cGSceneMotionTrack {
    uint32_t sceneWord = 0;  // the file's pointer word, kept as read
    uint32_t name = 0;
    cGSceneRange keyTimes;         // section 7
    cGSceneRange translationKeys;  // section 11
    cGSceneRange rotationKeys;     // section 12
    cGSceneRange scaleKeys;        // section 11
    cGSceneRange colorKeys;        // section 12: red, green, blue, alpha
};

// Section 5.
struct cGSceneCollisionShape {
    enum : uint32_t { kPolygon = 3 };
    uint32_t sceneWord = 0;    // the file's pointer word, kept as read
    uint32_t runtimeWord = 0;  // kept as read
    uint32_t name = 0;
    uint32_t kind = 0;
    cVector3 boundsMin;
    cVector3 boundsMax;
    cGSceneRange points;  // section 11
    uint32_t extra[2] = {};
};

// Geometry table 1.
struct cGSceneVertexBufferRecord {
    uint32_t fvf = 0;       // 0xFFFFFFFF: use the element list
    cGSceneRange elements;  // element table, closing end-of-declaration record included
    uint32_t vertexCount = 0;
};

struct cGSceneSection {
    uint32_t offset = 0;
    uint32_t count = 0;
};

// The fixed head of the file, kept for the byte-swapping writer.
struct cGSceneHeader {
    uint32_t leadingWord = 0;
    cGSceneSection main[23];
    cGSceneSection geometry[3];  // vertex-buffer table, index-buffer table, element table
    uint32_t words[2] = {};
};

class cGSceneData {
public:
    enum : uint32_t { kMainBase = 220 };
    // Record sizes of the 23 main sections in the file.
    static const uint32_t kRecordSizes[23];

    // Parses and validates the file from the stream's position to its end and builds the buffers.
    // Null, with the reason in `error`, when the file is damaged (nothing is built then).
    static std::unique_ptr<cGSceneData> Read(cStream& stream, std::string& error);

    cGSceneData();
    ~cGSceneData();
    cGSceneData(const cGSceneData&) = delete;
    cGSceneData& operator=(const cGSceneData&) = delete;

    // The record of that name (the last one of the name in the file), or null.
    const cGSceneMeshNode* FindMeshNode(const std::string& name) const;
    const cGSceneMotionTrack* FindMotionTrack(const std::string& name) const;
    const cGSceneCollisionShape* FindCollisionShape(const std::string& name) const;

    // The zero-terminated text of string i; "" for an index past the table.
    const char* GetString(uint32_t index) const;
    // The node's buffers; null for an index past the tables (nodes without geometry).
    cDirectXVertexBuffer* GetVertexBuffer(uint32_t index) const;
    cDirectXIndexBuffer* GetIndexBuffer(uint32_t index) const;
    size_t GetVertexBufferCount() const { return m_vertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_indexBuffers.size(); }

    // The node's animation data by kind; null when the node is of another kind.
    const cGSceneMorph* GetMorph(const cGSceneMeshNode& node) const;
    const cGSceneTextureFrames* GetTextureFrames(const cGSceneMeshNode& node) const;
    const cGSceneSkin* GetSkin(const cGSceneMeshNode& node) const;

    cGSceneHeader header;
    // The 23 sections, in file order.
    std::vector<char> stringPool;                     // 0
    std::vector<uint32_t> stringOffsets;              // 1
    std::vector<uint32_t> textureNames;               // 2: string indices
    std::vector<cGSceneMeshNode> meshNodes;           // 3
    std::vector<cGSceneMotionTrack> motionTracks;     // 4
    std::vector<cGSceneCollisionShape> collisionShapes;  // 5
    std::vector<uint16_t> values16;                   // 6
    std::vector<float> keyTimes;                      // 7
    std::vector<cGScenePart> parts;                   // 8
    std::vector<cGSceneStageSetting> stageSettings;   // 9
    std::vector<cGSceneVector2> vectors2;             // 10
    std::vector<cVector3> vectors3;                   // 11
    std::vector<cQuaternion> vectors4;                // 12
    std::vector<cGSceneClip> clips;                   // 13
    std::vector<cGSceneTextureFrames> textureFrames;  // 14
    std::vector<cGSceneMorph> morphs;                 // 15
    std::vector<cGSceneSkin> skins;                   // 16
    std::vector<cGSceneRange> valueRanges;            // 17
    std::vector<cGSceneMorphElement> morphElements;   // 18
    std::vector<cGSceneChannel> channels;             // 19
    std::vector<cGSceneBone> bones;                   // 20
    std::vector<cGSceneBindRecord> bindRecords;       // 21
    std::vector<cGSceneInfluence> influences;         // 22
    // The geometry tables.
    std::vector<cGSceneVertexBufferRecord> vertexBufferRecords;
    std::vector<uint32_t> indexBufferCounts;
    std::vector<cGpuVertexElement> elements;

private:
    friend class cGSceneParser;
    std::map<std::string, const cGSceneMeshNode*> m_meshNodes;
    std::map<std::string, const cGSceneMotionTrack*> m_motionTracks;
    std::map<std::string, const cGSceneCollisionShape*> m_collisionShapes;
    std::vector<std::unique_ptr<cDirectXVertexBuffer>> m_vertexBuffers;
    std::vector<std::unique_ptr<cDirectXIndexBuffer>> m_indexBuffers;
};

// The live scene data whose tables hold the record; null for any other pointer. This is the
// back-reference the file's pointer words stood for.
const cGSceneData* GetGSceneDataOf(const cGSceneMeshNode* node);
const cGSceneData* GetGSceneDataOf(const cGSceneMotionTrack* track);
const cGSceneData* GetGSceneDataOf(const cGSceneCollisionShape* shape);

// The byte-swapped copy of a gscene file (packing for big-endian targets). False, with nothing
// written, when the input does not parse as a gscene.
bool SwapGScene(cStream& input, cStream& output);

// The "gscene" resource type.
class cGSceneResource : public cResource {
public:
    using cResource::cResource;
    ~cGSceneResource() override;

    // Registers the type "gscene" with its alias "gscene" (the graphics device does it).
    static void RegisterType();
    static cResource* Create(const std::string& name, const cResourceLocation& location);

    // Keeps the previous data when the bytes cannot be read or the file is refused (logged);
    // reports success either way.
    bool Load() override;
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    // The file unchanged, or byte-swapped while the swap switch is on.
    void ReadData(cStream& destination) override;
    const char* GetTypeName() override { return "gscene"; }

    void WriteData(cStream& destination) { ReadData(destination); }
    // Null while unloaded.
    const cGSceneData* GetData() const { return m_data.get(); }

private:
    std::unique_ptr<cGSceneData> m_data;
};

// The gscene resource of that name with one reference added, or null.
cGSceneResource* FindGSceneResource(const std::string& name);
