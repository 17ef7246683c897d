#pragma once
// "font": a bitmap font. Texture pictures hold the characters; a glyph table gives, per UTF-16
// code, the rectangle of one texture that shows it and how far the pen moves. Described in XML
// (a "resource" element of a description file) or stored in a pack in a compact binary form.

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/font_glyph.h"
#include "engine/resources/resource.h"

// A glyph's rectangle in texture pixels, computed wide and clamped, so that no rectangle of a
// damaged file overflows.
inline int32_t GlyphPixelWidth(const cFontGlyph& glyph)
{
    const int64_t width = int64_t(glyph.right_x) - glyph.left_x;
    return static_cast<int32_t>(width > INT32_MAX ? INT32_MAX : width < INT32_MIN ? INT32_MIN : width);
}
inline int32_t GlyphPixelHeight(const cFontGlyph& glyph)
{
    const int64_t height = int64_t(glyph.bottom_y) - glyph.top_y;
    return static_cast<int32_t>(height > INT32_MAX ? INT32_MAX : height < INT32_MIN ? INT32_MIN : height);
}

class cFontResource : public cResource {
public:
    // Empty tables, space 3, scale 1, height 0, filtering on.
    cFontResource(const std::string& name, const cResourceLocation& location);
    ~cFontResource() override;

    // The binary form from the resource's bytes, then the textures bound by name. Unreadable
    // bytes keep the previous contents; a form that ends early logs one error naming the font
    // and keeps them too. True in every case.
    bool Load() override;
    // Releases the textures only: names, glyphs and metrics stay, so a reload rebinds by name.
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    // The binary form of the contents. A font that is neither loaded nor described hands on its
    // stored bytes, so repacking a pack keeps it.
    void ReadData(cStream& destination) override;
    // The XML form: scalars and texture names replaced, glyphs added or overwritten by code
    // (a "symbol" without "char" or "rect" is skipped, counted in one warning), then the
    // textures bound.
    void LoadFromNode(cXmlNode& element) override;
    bool IsCompressible() override { return true; }
    bool CanWriteUnloaded() override { return true; }
    const char* GetTypeName() override { return "font"; }

    // Reads the binary form from the stream's position. False, with nothing changed, when the
    // form ends early or a stored count runs past the end.
    bool ReadBinary(cStream& stream);
    // The binary form; every 32-bit value swapped while the byte-swap switch is set.
    void WriteBinary(cStream& stream) const;

    // Null when the font has no glyph of that code.
    const cFontGlyph* FindGlyph(int32_t code) const;
    bool HasGlyph(uint16_t code) const { return FindGlyph(code) != nullptr; }
    // The height of the lowest code's glyph; `height` when the table is empty.
    int32_t GetGlyphHeight() const;

    // Texture t of the glyphs' tex_id: null for an id outside the table or a name that found
    // no texture resource. The resource stays owned (one reference) by the font.
    cResource* GetTexture(int32_t id) const;
    size_t GetTextureCount() const { return m_textures.size(); }
    const std::vector<std::string>& GetTextureNames() const { return m_textureNames; }
    const std::unordered_map<int32_t, cFontGlyph>& GetGlyphs() const { return m_glyphs; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetSpace() const { return m_space; }
    float GetScale() const { return m_scale; }
    bool IsUpper() const { return m_upper; }
    // Texture filtering while text of the font is drawn; part of neither file form.
    bool IsFiltered() const { return m_filter; }
    void SetFilter(bool on) { m_filter = on; }

    // Registers the type "font" (no extension alias); the graphics device does it.
    static void RegisterType();
    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    // Releases every texture, then takes the texture of each name in order.
    void BindTextures();
    void ReleaseTextures();
    // The lowest code's glyph height, kept beside the table.
    void RefreshGlyphHeight();

    std::vector<cResourceHandle> m_textures;
    std::vector<std::string> m_textureNames;
    std::unordered_map<int32_t, cFontGlyph> m_glyphs;
    int32_t m_height = 0;
    int32_t m_space = 3;
    float m_scale = 1.0f;
    bool m_upper = false;
    bool m_filter = true;
    int32_t m_lowestGlyphHeight = 0;
};
