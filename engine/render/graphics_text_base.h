#pragma once
// The text service's working part: fonts by numeric id, the layout of wide text into glyph quads
// (word wrapping, line breaks, alignment, "..." shortening, replacement of missing characters)
// and the drawing of a laid-out mesh in a colour. Layout units are font pixels times the font's
// scale, y up, each further line `line_height` lower. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/shared_ref.h"
#include "engine/render/dynamic_mesh.h"
#include "platform/gpu/gpu_types.h"

class cFontResource;
class cMaterial;

class cGraphicsTextBase {
public:
    // BuildText flags: one line cut with "...", or one raw line without wrapping or alignment.
    enum : int32_t { kShortText = 0x10, kRawLine = 0x40 };
    // Quads a mesh may hold: the shared 16-bit quad indices reach 16,384 quads from base vertex 0.
    enum : uint32_t { kMaxQuads = 16384 };

    // A material of texture x draw colour with alpha blending; needs the graphics device.
    cGraphicsTextBase();
    virtual ~cGraphicsTextBase();
    cGraphicsTextBase(const cGraphicsTextBase&) = delete;
    cGraphicsTextBase& operator=(const cGraphicsTextBase&) = delete;

    // Registers the loaded "font" of that name under the id, replacing an earlier font of the id;
    // the font stays loaded while registered. 0, with nothing changed or logged, for a name no
    // font carries.
    int32_t AddFont(int32_t id, const std::string& name);
    void SetFontFilter(int32_t id, bool noFilter);
    // The font of that id; otherwise logs "Font : %i , wasn't found" and gives the lowest-id
    // font (null when none is registered).
    cFontResource* GetFont(int32_t id);
    // False for an unknown id.
    bool FontHasGlyph(int32_t id, uint16_t code) const;
    // The own mesh's font: GetFont(id) when the id is known, else GetFont(-1).
    void SetCurrentFont(int32_t id);

    // Lays the zero-terminated text out into the mesh in its font, by the mesh's own alignment
    // flags and `flags` (kShortText, kRawLine); only rect's width is used, as the wrapping width.
    // Nothing without a font. A text whose quads would pass kMaxQuads is cut, with a warning.
    void BuildText(const cGpuRect& rect, cDynamicMesh& mesh, const wchar_t* text, int32_t flags);
    // Sum of the glyph advances; characters without a glyph count 0.
    float MeasureWidth(const cFontResource& font, const wchar_t* characters, size_t count) const;
    // Draws a built mesh in the colour (r, g, b, a) with depth writing off, placed in `box` by its
    // alignment (PlaceMesh); the depth-write state is restored.
    virtual void Draw(cDynamicMesh& mesh, const float colour[4]);
    // Formats (wide printf, cut at 999 units), lays the result out into the own mesh with these
    // flags as both its alignment and its layout flags, and draws it.
    void DrawTextF(int32_t flags, const float colour[4], const wchar_t* format, ...);
    // World = translation into `box` by the mesh's alignment x the current world; nothing for a
    // mesh without alignment bits.
    void PlaceMesh(const cDynamicMesh& mesh);
    // The offset PlaceMesh moves the mesh by within `box` (0 0 0 without alignment flags).
    cVector3 GetPlacement(const cDynamicMesh& mesh) const;

    void SetTextSwitches(bool invertHorizontal, bool skipWrap);
    bool IsInvertHorizontal() const { return m_invertHorizontal; }
    bool IsSkipWrap() const { return m_skipWrap; }
    const std::map<int32_t, cFontResource*>& GetFonts() const { return m_fonts; }
    cDynamicMesh& GetOwnMesh() { return m_mesh; }
    const cSharedRef<cMaterial>& GetMaterial() const { return m_material; }

    // Callers set it around their draws; PlaceMesh places meshes in it.
    cGpuRect m_box{0, 0, 0, 0};

protected:
    // Releases every registered font.
    void ClearFonts();

private:
    struct cToken {
        enum : uint8_t { kWord, kBlank, kBreak };
        uint8_t kind = kWord;
        uint32_t start = 0;
        uint32_t length = 0;
        float width = 0.0f;
    };
    struct cLine {
        uint32_t firstToken = 0;
        uint32_t endToken = 0;
        float width = 0.0f;
        bool ellipsis = false;
    };

    // Cuts the text into m_tokens.
    void CutTokens(const cFontResource& font, const wchar_t* text, uint32_t length);
    // Wraps m_tokens into m_lines at width L.
    void WrapLines(const cFontResource& font, float width, int32_t flags);

    std::map<int32_t, cFontResource*> m_fonts;  // one reference held per entry
    bool m_invertHorizontal = false;
    bool m_skipWrap = false;
    cDynamicMesh m_mesh;
    cSharedRef<cMaterial> m_material;
    // Kept between layouts, so that laying text out does not allocate once they have grown.
    std::vector<cToken> m_tokens;
    std::vector<cLine> m_lines;
};

// The layout rectangle (0, 0, w, h) of a model's box: its width and height truncated; 0 x 0 for
// the empty box (whose extents are infinite), and 0 for an extent no int holds.
cGpuRect TextBoxOf(const cBoundingBox& box);
