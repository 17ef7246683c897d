#pragma once
// The demo's sources and made pictures as the demo's own tests read them: a file's text, a made
// picture's texels and the quad a scene's "<model file>.<node>" names.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gpu/png_file.h"
#include "tools/model_maker/model_description.h"

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct cPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels;  // 0xAARRGGBB rows
    uint32_t At(uint32_t x, uint32_t y) const { return texels[y * width + x]; }
};

inline bool ReadPicture(const std::filesystem::path& path, cPicture& picture)
{
    const std::string bytes = ReadFile(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    cGpuPngHeader header;
    if (!GpuReadPngHeader(data, bytes.size(), &header))
        return false;
    picture.width = header.width;
    picture.height = header.height;
    picture.texels.assign(static_cast<size_t>(header.width) * header.height, 0u);
    return GpuDecodePng(data, bytes.size(), header, reinterpret_cast<uint8_t*>(picture.texels.data()), header.width * 4);
}

// A made picture of the demo by its texture name (demo/data/textures/<name>.png).
inline bool ReadDemoPicture(const std::string& texture, cPicture& picture)
{
    return ReadPicture(std::filesystem::path(CURIO_DEMO_DIR) / "data" / "textures" / (texture + ".png"), picture);
}

// The quad of "<model file>.<node>" from the demo's model descriptions.
inline bool FindQuad(const std::string& model, cQuadDescription& quad, std::string& why)
{
    static std::map<std::string, cModelDescription> read;
    const size_t dot = model.find('.');
    if (dot == std::string::npos) {
        why = "the model \"" + model + "\" names no node";
        return false;
    }
    const std::string file = model.substr(0, dot), node = model.substr(dot + 1);
    auto found = read.find(file);
    if (found == read.end()) {
        const std::filesystem::path path = std::filesystem::path(CURIO_DEMO_DIR) / "models" / (file + ".xml");
        cModelDescription description;
        std::string error;
        if (!ReadModelDescription(ReadFile(path), path.string(), [](const std::string&) { return true; }, description, error)) {
            why = error;
            return false;
        }
        found = read.emplace(file, std::move(description)).first;
    }
    for (const cQuadDescription& q : found->second.quads) {
        if (q.name == node) {
            quad = q;
            return true;
        }
    }
    why = "the model \"" + file + "\" has no quad \"" + node + "\"";
    return false;
}

