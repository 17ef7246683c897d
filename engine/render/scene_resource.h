#pragma once
// "scene_resource": one model, a tree of object descriptions. Loose files hold the XML model,
// which is converted into the packed layout in memory and read back from it; pack entries hold
// the packed layout (a 64-byte header of eight (offset, count) pairs, then the sections).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/scene_node.h"
#include "engine/resources/resource.h"

class cStream;
class cXmlNode;

// Twelve numbers "%f %f ... %f": the first three columns of rows 0 to 3, the fourth column being
// (0, 0, 0, 1); numbers that are missing keep the identity's. False when a number read is not
// finite ("nan" and "inf" read as numbers) or the rotation part is singular (flat, collapsed);
// the matrix holds the numbers all the same.
bool ParseMatrix12(const std::string& text, cMatrix& matrix);

// The seven growing tables of one XML conversion. Each Add returns the index of an equal
// existing entry or of the appended one.
class cSceneBuilder {
public:
    // Exact comparison; the empty string is no string (-1).
    int32_t AddString(const std::string& text);
    // Equal when all 64 bytes are equal.
    uint32_t AddMatrix(const cMatrix& matrix);
    // Equal when both pack to the same 8-bit ARGB value, so colours closer than one step of
    // 1/255 share the first one's entry.
    uint32_t AddColor(float r, float g, float b, float a);

    // The packed layout of the tables at the stream's position (the stream is written from its
    // start); string offsets are byte-swapped while the byte-swap switch is on.
    void Serialise(cStream& stream) const;

    std::vector<std::string> m_strings;
    std::vector<cSceneNode> m_nodes;
    std::vector<cMatrix> m_matrices;
    std::vector<cSceneColor> m_colors;
    std::vector<cSceneAnimationSpeed> m_animationSpeeds;
    std::vector<cSceneProperty> m_properties;
    std::vector<cSceneClip> m_clips;

private:
    std::unordered_map<std::string, int32_t> m_stringIndex;
    std::unordered_map<std::string, uint32_t> m_matrixIndex;
    std::unordered_map<uint32_t, uint32_t> m_colorIndex;
};

class cSceneResource : public cResource {
public:
    cSceneResource(const std::string& name, const cResourceLocation& location);
    ~cSceneResource() override;

    // A loose file is converted from XML (a file that does not parse gives the root alone and an
    // error line); a pack entry is read in the packed layout. False, with an error line, when
    // the packed data is refused (the resource then has no data); false when the location
    // cannot be read (the data stays as it was).
    bool Load() override;
    // Frees the data when the location can give it again (a source or a file path).
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    // The pack writer's entry bytes: WriteBinary when loaded, else the location's raw bytes.
    void ReadData(cStream& destination) override;
    // Converts the element's children (a description-file element or a document's root).
    void LoadFromNode(cXmlNode& element) override { LoadFromXml(element); }
    bool IsCompressible() override { return true; }
    bool CanWriteUnloaded() override { return false; }
    const char* GetTypeName() override { return "scene_resource"; }

    void LoadFromXml(cXmlNode& element);
    // Appends the packed layout of the loaded data (back-pointers as 0); nothing without data.
    void WriteBinary(cStream& stream) const;
    // Reads a packed layout from the stream's position. Null, with an error line naming this
    // resource, when the header or a section lies past the data, a string offset is outside the
    // pool or unterminated, a range or index lies past its array, or a node's children do not
    // come after it. The caller owns the result; its back-pointers are not set yet.
    std::unique_ptr<cSceneData> ReadBinary(cStream& stream) const;

    // The node at a "/" path below `start` (each step takes the first child of that name, with
    // no backtracking), or from the root when `start` is null (the first step then names the
    // root). Null when a step is missing or nothing is loaded. Valid while loaded.
    const cSceneNode* FindNode(const std::string& path, const cSceneNode* start) const;

    // Null while unloaded.
    const cSceneData* GetData() const { return m_data.get(); }
    const cSceneNode* GetRootNode() const { return m_data ? m_data->GetRootNode() : nullptr; }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    // `offsetsSwapped`: the string offsets are in the byte-swapped order of a big-endian pack.
    std::unique_ptr<cSceneData> ReadBinary(cStream& stream, bool offsetsSwapped) const;
    void TakeData(std::unique_ptr<cSceneData> data);

    std::unique_ptr<cSceneData> m_data;
};
