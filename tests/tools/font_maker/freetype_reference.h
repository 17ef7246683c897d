#pragma once
// FreeType's own rendering of DejaVu Sans (hinted, 8-bit coverage), which the font maker's
// atlases and the engine's drawing of its fonts must reproduce.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

struct cReference {
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> coverage;  // rows x width
};

class cReferenceFace {
public:
    explicit cReferenceFace(int size)
    {
        FT_Init_FreeType(&m_library);
        if (m_library != nullptr && FT_New_Face(m_library, CURIO_DEJAVU_SANS, 0, &m_face) != 0)
            m_face = nullptr;
        if (m_face != nullptr)
            FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(size));
    }
    ~cReferenceFace()
    {
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }
    cReferenceFace(const cReferenceFace&) = delete;
    cReferenceFace& operator=(const cReferenceFace&) = delete;

    bool Has(uint32_t code) const { return m_face != nullptr && FT_Get_Char_Index(m_face, code) != 0; }
    // Empty for a code the face cannot render.
    cReference Render(uint32_t code) const
    {
        cReference r;
        if (m_face == nullptr || FT_Load_Char(m_face, code, FT_LOAD_RENDER) != 0)
            return r;
        const FT_GlyphSlot slot = m_face->glyph;
        r.width = int(slot->bitmap.width);
        r.rows = int(slot->bitmap.rows);
        r.left = slot->bitmap_left;
        r.top = slot->bitmap_top;
        r.advance = int((slot->advance.x + 32) >> 6);
        for (int y = 0; y < r.rows; ++y)
            for (int x = 0; x < r.width; ++x)
                r.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        return r;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};
