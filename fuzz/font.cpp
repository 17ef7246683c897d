// The packed font form as a pack entry reaches cFontResource::Load, then a text laid out in the
// font it gave, where damaged rectangles, texture ids and counts would show. The first byte
// picks the layout: bit 0 short text, bit 1 raw line, bit 2 replacement of missing characters,
// bits 3-4 the alignment, bit 5 a narrow box, bit 6 the byte-swapped write and read back. The
// device is the render fixture's.
#include <memory>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/render/camera.h"
#include "engine/render/directx_texture.h"
#include "engine/render/font_resource.h"
#include "engine/render/graphics.h"
#include "engine/render/text_renderer.h"
#include "engine/resources/resource_manager.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/code_texture.h"
#include "fuzz/resource_input.h"

namespace {

std::string Packed(const std::string& element)
{
    cFontResource font("seed", cResourceLocation());
    std::unique_ptr<cXmlNode> root = Xml::Parse(element.data(), element.size());
    if (root != nullptr)
        font.LoadFromNode(*root);
    cMemoryStream bytes;
    font.WriteBinary(bytes);
    const std::vector<uint8_t> v = bytes.ToVector();
    return std::string(v.begin(), v.end());
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    std::string letters = R"(<resource name="f" type="font" space="3" height="10"><texture name="t"/>)";
    for (int c = 'a'; c <= 'e'; ++c)
        letters += "<symbol char=\"" + std::to_string(c) + "\" rect=\"0 0 4 8\" left=\"1\" right=\"-1\"/>";
    letters += R"(<symbol char="46" rect="4 0 6 8"/><symbol char="63" rect="6 0 8 8"/></resource>)";
    const std::string two = R"(<resource name="f" type="font" scale="2"><texture name="t"/><texture name="gone"/>)"
                            R"(<symbol char="97" rect="0 0 4 8"/><symbol char="98" rect="0 0 4 8" tex_id="1"/>)"
                            R"(<symbol char="99" rect="0 0 4 8" tex_id="5"/></resource>)";
    // A rectangle millions of texels across on the 8 x 8 texture: only the texture's texels are
    // drawn, not a screen's worth for each 'c' of the text.
    std::string outside = R"(<resource name="f" type="font" height="10"><texture name="t"/>)"
                          R"(<symbol char="97" rect="0 0 4 8" left="1" right="-1"/>)"
                          R"(<symbol char="99" rect="0 0 4128772 393216"/><symbol char="63" rect="6 0 8 8"/></resource>)";
    return {
        {"letters", WithFuzzFlags(0x00, Packed(letters))},
        {"outside_texture", WithFuzzFlags(0x00, Packed(outside))},
        {"letters_short", WithFuzzFlags(0x25, Packed(letters))},
        {"two_textures", WithFuzzFlags(0x5C, Packed(two))},
        {"empty", WithFuzzFlags(0x02, Packed(R"(<resource name="f" type="font"/>)"))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Beside the render fixture's device: the seeds' texture "t" and the text service.
    static const bool ready = [] {
        (new cCodeTexture<8, 8>("t", cResourceLocation()))->Register();
        GetTextRenderer();
        // One frame stays open for every input, under a screen camera eight layout units to the
        // pixel: clearing the back buffer each time, or filling glyphs as large as the input
        // makes them (a screen's worth each), would cost more than the reader.
        GetGraphics()->BeginFrame();
        static cCamera camera;
        camera.SetOrtho(0.0f, 0.0f, 8 * 1024.0f, 8 * 768.0f, 1.0f, 2000.0f);
        cMatrix placement;
        placement.MakeTranslation({0.0f, 0.0f, -1000.0f});
        camera.SetWorldMatrix(placement);
        camera.Apply();
        return true;
    }();
    (void)ready;
    const uint8_t flags = TakeFuzzFlags(data, size);
    cFontResource font("fuzz", FuzzMemoryLocation(data, size));
    cTextRenderer* text = GetTextRenderer();
    {
        cDynamicMesh mesh;
        mesh.SetFont(&font); // the first reference loads the font
        mesh.m_flags = ((flags >> 3) & 3) | ((flags & 4) ? cDynamicMesh::kReplaceMissing : 0);
        const int32_t layout = ((flags & 1) ? cGraphicsTextBase::kShortText : 0) |
                               ((flags & 2) ? cGraphicsTextBase::kRawLine : 0);
        const cGpuRect box{0, 0, (flags & 0x20) ? 3 : 200, 100};
        text->BuildText(box, mesh, L"ab c\r\nd\u00e9\u00e0 e?\tab...\u0100ccc", layout);
        text->m_box = box;
        const float white[4] = {1, 1, 1, 1};
        text->Draw(mesh, white);
        mesh.SetFont(nullptr);
    }
    if (flags & 0x40) {
        cMemoryStream written;
        SetByteSwap(true);
        font.WriteBinary(written);
        SetByteSwap(false);
        written.Seek(0, 0);
        cFontResource reread("reread", cResourceLocation());
        reread.ReadBinary(written);
    }
    return 0;
}
