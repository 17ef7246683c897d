/*
 * Turns wide text into textured quads, four vertices a glyph, and draws them one font texture at a
 * time. BuildText cuts the text into tokens, wraps these into lines of token indices, then writes
 * the glyphs into a vertex buffer divided into one region per font texture, leaving batches and
 * bounds in the mesh. Draw needs that result: it moves the mesh into m_box, chooses the sampling
 * and draws its batches. DrawTextF runs both steps on the own mesh, which needs its font and m_box
 * set first. Token and line lists are scratch, overwritten by each wrapped layout.
 */
#include "engine/render/graphics_text_base.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <limits>

#include "engine/core/log.h"
#include "engine/render/directx_texture.h"
#include "engine/render/font_resource.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_globals.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_table.h"

namespace {

// The layout of FVF XYZ | TEX1.
struct cTextVertex {
    float x, y, z, u, v;
};
// Five packed floats; padding would shift every vertex after the first against what the device
// reads.
static_assert(sizeof(cTextVertex) == 20);

// Longest text DrawTextF keeps, in wchar_t units; the terminator is added after the cut and not
// counted.
constexpr size_t kFormatLimit = 999;

// Where the quads of one font texture go.
struct cTextureRegion {
    int32_t width = 0;
    int32_t height = 0;
    // Reciprocals of the size, turning texel positions into 0..1 texture coordinates.
    float invWidth = 0.0f;
    float invHeight = 0.0f;
    // Quads written so far: the next free slot in the region, and afterwards the source of the
    // batch's triangle count.
    uint32_t quads = 0;
    // Stays false for a missing, empty or zero-sized texture, whose glyphs then take up width but
    // no quads.
    bool drawable = false;
};

// Writes glyph quads into the texture regions of a locked buffer (or only moves the pen when
// the buffer is not there), never past a region's room.
class cGlyphWriter {
public:
    cGlyphWriter(const cFontResource& font, cTextVertex* vertices, std::vector<cTextureRegion>& regions,
                 uint32_t regionQuads)
        : m_font(font)
        , m_scale(font.GetScale())
        , m_vertices(vertices)
        , m_regions(regions)
        , m_regionQuads(regionQuads)
    {
    }

    // One glyph with its left edge at pen + left on the baseline; a code without a glyph neither
    // draws nor moves the pen, one on a texture that is missing moves it without drawing.
    void Emit(int32_t code, float& pen, float baseline)
    {
        const cFontGlyph* glyph = m_font.FindGlyph(code);
        if (glyph == nullptr)
            return;
        const float w = static_cast<float>(GlyphPixelWidth(*glyph)) * m_scale;
        const float h = static_cast<float>(GlyphPixelHeight(*glyph)) * m_scale;
        // The left bearing is added unscaled, like the right one below. GlyphAdvance must keep the
        // same sum, or measured widths and drawn text drift apart.
        pen += glyph->left;
        const size_t t = static_cast<size_t>(glyph->tex_id);
        // The signed test on tex_id comes before the use of t, as a negative id would have become
        // a huge index.
        if (m_vertices != nullptr && glyph->tex_id >= 0 && t < m_regions.size() && m_regions[t].drawable &&
            m_regions[t].quads < m_regionQuads) {
            cTextureRegion& region = m_regions[t];
            // A glyph shows texels of its texture only: of a rectangle reaching past the texture
            // (a damaged font) the part inside is drawn where it lies, the rest stays blank. The
            // pen moves by the whole rectangle all the same.
            const int32_t left = std::clamp(glyph->left_x, 0, region.width);
            const int32_t right = std::clamp(glyph->right_x, 0, region.width);
            const int32_t top = std::clamp(glyph->top_y, 0, region.height);
            const int32_t bottom = std::clamp(glyph->bottom_y, 0, region.height);
            // A rectangle lying wholly outside the texture clamps to zero width or height and uses
            // up no quad.
            if (left != right && top != bottom) {
                float x0 = pen, x1 = pen + w, y0 = baseline, y1 = baseline + h;
                if (left != glyph->left_x || right != glyph->right_x || top != glyph->top_y ||
                    bottom != glyph->bottom_y) {
                    // The differences are taken in 64 bits because the coordinates of a damaged
                    // font may lie too far apart for 32.
                    x0 = pen + static_cast<float>(int64_t(left) - glyph->left_x) * m_scale;
                    x1 = pen + static_cast<float>(int64_t(right) - glyph->left_x) * m_scale;
                    // Texture rows run downwards while y runs up, so the bottom edge is the
                    // reference. With rows 10 to 20 on a texture 16 high, bottom clamps to 16 and
                    // the quad spans baseline + 4 to baseline + 10 at scale 1.
                    y0 = baseline + static_cast<float>(int64_t(glyph->bottom_y) - bottom) * m_scale;
                    y1 = baseline + static_cast<float>(int64_t(glyph->bottom_y) - top) * m_scale;
                }
                const float uL = static_cast<float>(left) * region.invWidth;
                const float uR = static_cast<float>(right) * region.invWidth;
                const float vT = static_cast<float>(top) * region.invHeight;
                const float vB = static_cast<float>(bottom) * region.invHeight;
                // Regions lie one after another, m_regionQuads quads each. With 10 quads a region,
                // the fourth quad of texture 2 starts at vertex (2 * 10 + 3) * 4 = 92.
                cTextVertex* quad = m_vertices + (static_cast<size_t>(t) * m_regionQuads + region.quads) * 4;
                // Corner order is bottom left, top left, top right, bottom right; the shared quad
                // indices rely on the same order for every quad.
                quad[0] = {x0, y0, 0.0f, uL, vB};
                quad[1] = {x0, y1, 0.0f, uL, vT};
                quad[2] = {x1, y1, 0.0f, uR, vT};
                quad[3] = {x1, y0, 0.0f, uR, vB};
                ++region.quads;
            }
        }
        pen += w + glyph->right;
    }

private:
    const cFontResource& m_font;
    float m_scale;
    // Null when there is no locked buffer; the quad counts then stay 0 and only the pen results
    // are of use.
    cTextVertex* m_vertices;
    // The caller's own list, so that BuildText can read the quad counts back once the text is
    // written.
    std::vector<cTextureRegion>& m_regions;
    uint32_t m_regionQuads;
};

// The distance Emit moves the pen for this glyph; wrapping and alignment are computed from it
// before anything is written.
float GlyphAdvance(const cFontResource& font, const cFontGlyph& glyph)
{
    return static_cast<float>(GlyphPixelWidth(glyph)) * font.GetScale() + glyph.left + glyph.right;
}

float DotAdvance(const cFontResource& font)
{
    const cFontGlyph* dot = font.FindGlyph('.');
    return dot != nullptr ? GlyphAdvance(font, *dot) : 0.0f;
}

// Whether the font's texels, as the text is placed now, come out smaller than a screen pixel
// along either of its axes (a screen shorter or narrower than the design, a shrunk text). Point
// sampling skips a texel row or column there wherever the steps fall, and the same one in every
// glyph of a line: on the row the glyphs stand on, their bottoms are cut off flat all along it.
bool TexelsUnderAPixel(const cFontResource& font)
{
    // Matrix and viewport are read as they stand at the call, which is why Draw asks only after
    // PlaceMesh.
    const cMatrix& toClip = GetRenderGlobals().worldViewProjection;
    const cGpuViewport& viewport = GetGraphics()->GetAppliedViewport();
    const float texel = font.GetScale();
    float x[3] = {}, y[3] = {};
    // The origin and one texel step along each layout axis; the distances between their
    // projections are the texel's size on screen.
    const cVector3 points[3] = {{0.0f, 0.0f, 0.0f}, {texel, 0.0f, 0.0f}, {0.0f, texel, 0.0f}};
    for (int i = 0; i < 3; ++i) {
        cVector4 p{points[i].x, points[i].y, points[i].z, 1.0f};
        TransformVector4(p, p, toClip);
        // A point at or behind the eye, or a NaN, has no usable projection; the answer is then
        // that nothing shrinks.
        if (!(p.w > 0.0f))
            return false;
        // Clip space is 2 units wide, hence the half. The offset to the screen centre is left out
        // because only differences are used.
        x[i] = p.x / p.w * 0.5f * static_cast<float>(viewport.Width);
        y[i] = p.y / p.w * 0.5f * static_cast<float>(viewport.Height);
    }
    // Rounding of the matrices is not shrinking: a design drawn one to one stays point sampled.
    constexpr float kOnePixel = 0.999f;
    // hypot takes the full length of the step, so rotated text is judged properly too. A texel of
    // scale 1 from a design 768 high, shown on 600 rows, measures about 0.78 and counts as under a
    // pixel.
    const auto under = [&](int i) { return std::hypot(x[i] - x[0], y[i] - y[0]) < kOnePixel; };
    return under(1) || under(2);
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsBreak(wchar_t c) { return c == L'\n' || c == L'\r'; }

} // namespace

cGraphicsTextBase::cGraphicsTextBase()
    : m_material(new cMaterial(cResourceHandle()))
{
    // Rebuilt every frame it is drawn.
    m_mesh.m_vertices.SetDynamic(true);
}

cGraphicsTextBase::~cGraphicsTextBase()
{
    ClearFonts();
}

void cGraphicsTextBase::ClearFonts()
{
    // The member map is emptied before the first release, so no entry is ever left pointing at a
    // font whose reference is gone.
    std::map<int32_t, cFontResource*> fonts;
    fonts.swap(m_fonts);
    for (const auto& [id, font] : fonts)
        ReleaseResource(font);
}

int32_t cGraphicsTextBase::AddFont(int32_t id, const std::string& name)
{
    cResource* found = FindFontResource(name);
    auto* font = dynamic_cast<cFontResource*>(found);
    if (font == nullptr) {
        // The name may belong to a resource of another type; the finder's reference to it has to
        // be given back as well.
        if (found != nullptr)
            ReleaseResource(found);
        return 0;
    }
    auto it = m_fonts.find(id);
    if (it == m_fonts.end()) {
        m_fonts.emplace(id, font);
    } else {
        // The finder's reference is the entry's; the replaced font's goes.
        cFontResource* replaced = it->second;
        // The new font is stored before the old one is released. Registering the same font again
        // under its id thus never drops its last reference in between.
        it->second = font;
        ReleaseResource(replaced);
    }
    return id;
}

// The switch is kept in the font resource, so it also affects that font under any other id it is
// registered with. An unknown id is ignored.
void cGraphicsTextBase::SetFontFilter(int32_t id, bool noFilter)
{
    auto it = m_fonts.find(id);
    if (it != m_fonts.end())
        it->second->SetFilter(!noFilter);
}

cFontResource* cGraphicsTextBase::GetFont(int32_t id)
{
    auto it = m_fonts.find(id);
    if (it != m_fonts.end())
        return it->second;
    ENGINE_LOG(LOG_INFO, "Font : %i , wasn't found\n", id);
    // The map is ordered by id, so its first entry is the lowest one.
    return m_fonts.empty() ? nullptr : m_fonts.begin()->second;
}

bool cGraphicsTextBase::FontHasGlyph(int32_t id, uint16_t code) const
{
    auto it = m_fonts.find(id);
    return it != m_fonts.end() && it->second->HasGlyph(code);
}

void cGraphicsTextBase::SetCurrentFont(int32_t id)
{
    // An unknown id is turned into -1, so a font registered under -1 serves as the default;
    // without one, GetFont logs -1 and falls back to the lowest id.
    m_mesh.SetFont(GetFont(m_fonts.count(id) != 0 ? id : -1));
}

// BuildText reads both switches, and GetPlacement reads the inversion again at draw time. Changing
// it between layout and drawing would align the lines one way and the whole mesh the other.
void cGraphicsTextBase::SetTextSwitches(bool invertHorizontal, bool skipWrap)
{
    m_invertHorizontal = invertHorizontal;
    m_skipWrap = skipWrap;
}

float cGraphicsTextBase::MeasureWidth(const cFontResource& font, const wchar_t* characters, size_t count) const
{
    float width = 0.0f;
    for (size_t i = 0; i < count; ++i)
        if (const cFontGlyph* glyph = font.FindGlyph(static_cast<int32_t>(characters[i])))
            width += GlyphAdvance(font, *glyph);
    return width;
}

// Tokens cover the text without gaps, in order. `length` must not reach past the terminating zero:
// the word loop stops at a zero without advancing, so the outer loop would never end.
void cGraphicsTextBase::CutTokens(const cFontResource& font, const wchar_t* text, uint32_t length)
{
    m_tokens.clear();
    uint32_t i = 0;
    while (i < length) {
        cToken token;
        token.start = i;
        // Every break character is a token of its own, so "\r\n" counts as two breaks.
        if (IsBreak(text[i])) {
            token.kind = cToken::kBreak;
            ++i;
        } else if (IsBlank(text[i])) {
            token.kind = cToken::kBlank;
            while (i < length && IsBlank(text[i]))
                ++i;
            // A tab is as wide as a space. GetSpace is used without the font scale, as in the raw
            // line of BuildText.
            token.width = static_cast<float>(font.GetSpace()) * static_cast<float>(i - token.start);
        } else {
            while (i < length && text[i] != 0 && !IsBlank(text[i]) && !IsBreak(text[i]))
                ++i;
            token.width = MeasureWidth(font, text + token.start, i - token.start);
        }
        token.length = i - token.start;
        m_tokens.push_back(token);
    }
}

// Fills lines greedily; each holds the half-open token range firstToken to endToken. At width 100,
// tokens of 60 (word), 10 (blank) and 40 (word) give a first line of 70, since 110 does not fit,
// and the last word starts the second line.
void cGraphicsTextBase::WrapLines(const cFontResource& font, float width, int32_t flags)
{
    m_lines.clear();
    m_lines.push_back(cLine{});
    // The dots count towards the line's width, so alignment treats them as part of the text.
    const auto ellipsis = [&] {
        m_lines.back().ellipsis = true;
        m_lines.back().width += 3.0f * DotAdvance(font);
    };
    uint32_t k = 0;
    const uint32_t count = static_cast<uint32_t>(m_tokens.size());
    while (k < count) {
        const cToken& token = m_tokens[k];
        // Fetched anew on each pass, because push_back may move the lines; it must not be used
        // after one.
        cLine& line = m_lines.back();
        if (token.kind == cToken::kBreak) {
            // A short text ends at its first break, and the dots show that something was left out.
            if (flags & kShortText) {
                ellipsis();
                return;
            }
            ++k;
            m_lines.push_back(cLine{k, k, 0.0f, false});
            continue;
        }
        // The comparison is strict: a token that would fill the width exactly goes to the next
        // line. With skipWrap only break characters end a line.
        if (m_skipWrap || width > line.width + token.width) {
            line.endToken = ++k;
            line.width += token.width;
            continue;
        }
        // Taking the token even though it is too wide guarantees progress; otherwise it would be
        // retried on empty lines forever.
        if (line.firstToken == line.endToken) {
            // Alone on its line, however wide.
            line.endToken = ++k;
            line.width += token.width;
        } else if (token.kind == cToken::kBlank) {
            ++k; // dropped at the break
        }
        // A word that did not fit is taken again on the next line.
        if (flags & kShortText) {
            ellipsis();
            return;
        }
        m_lines.push_back(cLine{k, k, 0.0f, false});
    }
}

void cGraphicsTextBase::BuildText(const cGpuRect& rect, cDynamicMesh& mesh, const wchar_t* text, int32_t flags)
{
    // Cleared before any early return, so a mesh whose layout did not take place has no batches
    // and Draw skips it.
    mesh.m_batches.clear();
    cFontResource* font = mesh.GetFont();
    if (font == nullptr)
        return;
    uint32_t length = 0;
    // The cap leaves headroom for the 32-bit sums made with the length further down.
    if (text != nullptr)
        length = static_cast<uint32_t>(std::min<size_t>(std::wcslen(text), UINT32_MAX / 8));
    const uint32_t textures = static_cast<uint32_t>(font->GetTextureCount());
    // Only a short text grows: the ellipsis adds three quads to what the text itself gives.
    const uint32_t extra = (flags & kShortText) ? 3 : 0;
    // Any glyph may lie on any texture, so each texture needs room for the whole text. With 4
    // textures, 5000 characters and an ellipsis, 4 * 5003 = 20012 is too many: room is 4096, the
    // text is cut to 4093, and the regions fill exactly 16384 quads.
    if (textures > 0 && uint64_t(textures) * (uint64_t(length) + extra) > kMaxQuads) {
        const uint32_t room = kMaxQuads / textures;
        const uint32_t cut = room > extra ? room - extra : 0;
        ENGINE_LOG(LOG_WARNING, "Text of %u characters cut to %u: %u font textures reach the %u-quad limit",
                   length, cut, textures, static_cast<uint32_t>(kMaxQuads));
        length = cut;
    }
    if (length == 0) {
        mesh.m_vertices.SetCount(0);
        return;
    }

    mesh.m_bounds = cBoundingBox();
    const uint32_t regionQuads = length + extra;
    mesh.m_vertices.SetCount(textures * regionQuads * 4);
    // Stays null when the font has no textures; the layout below still runs and yields the bounds.
    cTextVertex* vertices = nullptr;
    if (mesh.m_vertices.GetCount() > 0)
        vertices = static_cast<cTextVertex*>(mesh.m_vertices.Lock(0, 0, 2));

    std::vector<cTextureRegion> regions(textures);
    for (uint32_t t = 0; t < textures; ++t) {
        // Six indices a quad make first_index the start of region t. Even an undrawable texture
        // gets a batch here, so that batch t and region t match until the empty ones are erased.
        mesh.m_batches.push_back(cTextBatch{static_cast<int32_t>(t * regionQuads * 6), 0, font->GetTexture(int32_t(t))});
        const cDirectXTexture* texture = GetResourceTexture(mesh.m_batches.back().texture);
        if (texture == nullptr || texture->IsEmpty())
            continue;
        const int32_t w = texture->m_rect.right - texture->m_rect.left;
        const int32_t h = texture->m_rect.bottom - texture->m_rect.top;
        if (w <= 0 || h <= 0)
            continue;
        regions[t].width = w;
        regions[t].height = h;
        regions[t].invWidth = 1.0f / static_cast<float>(w);
        regions[t].invHeight = 1.0f / static_cast<float>(h);
        regions[t].drawable = true;
    }
    cGlyphWriter writer(*font, vertices, regions, regionQuads);
    const float scale = font->GetScale();
    // Taken from the mesh's own flags, not from the `flags` argument, as is the alignment.
    const bool replace = (mesh.m_flags & cDynamicMesh::kReplaceMissing) != 0;

    float minX = 0.0f;
    float maxX = 0.0f;
    uint32_t lines = 1;
    if (flags & kRawLine) {
        float pen = 0.0f;
        for (uint32_t i = 0; i < length; ++i) {
            // Only the space is special here; tabs and breaks are looked up as glyphs, and missing
            // characters are not replaced.
            if (text[i] == L' ')
                pen += static_cast<float>(font->GetSpace());
            else
                writer.Emit(static_cast<int32_t>(text[i]), pen, 0.0f);
        }
        maxX = std::max(pen, 0.0f);
    } else {
        const float width = static_cast<float>(int64_t(rect.right) - rect.left);
        mesh.m_lineHeight = static_cast<float>(font->GetHeight()) * scale;
        CutTokens(*font, text, length);
        WrapLines(*font, width, flags);
        lines = static_cast<uint32_t>(m_lines.size());
        // Lowered by the first line's offset; WrapLines leaves at least one line, so this start
        // value never reaches the bounds.
        minX = std::numeric_limits<float>::max();
        for (uint32_t l = 0; l < lines; ++l) {
            const cLine& line = m_lines[l];
            // The last line stands on 0 and earlier ones above it: three lines of height 20 get
            // baselines 40, 20 and 0.
            const float baseline = mesh.m_lineHeight * static_cast<float>(lines - 1 - l);
            float offset = 0.0f;
            // Inversion swaps left and right and leaves the centre alone. For a width of 200 and a
            // line of 80, the offsets are 0, 60 and 120 for left, centre and right.
            if (mesh.m_flags & cDynamicMesh::kAlignRight)
                offset = m_invertHorizontal ? 0.0f : width - line.width;
            else if (mesh.m_flags & cDynamicMesh::kAlignCenter)
                offset = (width - line.width) * 0.5f;
            else
                offset = m_invertHorizontal ? width - line.width : 0.0f;
            minX = std::min(minX, offset);
            float pen = offset;
            for (uint32_t k = line.firstToken; k < line.endToken; ++k) {
                const cToken& token = m_tokens[k];
                if (token.kind != cToken::kWord) {
                    pen += token.width;
                    continue;
                }
                for (uint32_t i = token.start; i < token.start + token.length; ++i) {
                    int32_t code = static_cast<int32_t>(text[i]);
                    // FallbackCharacter takes 16 bits, so a code beyond that range is written as
                    // it is instead of being truncated.
                    if (replace && code >= 0 && code <= 0xFFFF)
                        code = FallbackCharacter(static_cast<uint16_t>(code), *font);
                    writer.Emit(code, pen, baseline);
                }
            }
            if (line.ellipsis)
                for (int dot = 0; dot < 3; ++dot)
                    writer.Emit('.', pen, baseline);
            maxX = std::max(maxX, pen);
        }
    }
    mesh.m_bounds.m_min = {minX, 0.0f, 0.0f};
    // A raw line leaves m_lineHeight untouched, which does no harm to the height here, since it is
    // multiplied by 0 for a single line.
    mesh.m_bounds.m_max = {maxX, static_cast<float>(font->GetGlyphHeight()) * scale +
                                     mesh.m_lineHeight * static_cast<float>(lines - 1),
                           0.0f};

    // Counts must be filled in before the erase below, which ends the match between batch and
    // region indices.
    for (uint32_t t = 0; t < textures; ++t)
        mesh.m_batches[t].triangle_count = static_cast<int32_t>(regions[t].quads * 2);
    mesh.m_batches.erase(std::remove_if(mesh.m_batches.begin(), mesh.m_batches.end(),
                                        [](const cTextBatch& batch) { return batch.triangle_count == 0; }),
                         mesh.m_batches.end());
    if (vertices != nullptr)
        mesh.m_vertices.Unlock();
}

cVector3 cGraphicsTextBase::GetPlacement(const cDynamicMesh& mesh) const
{
    const int32_t flags = mesh.m_flags;
    // Without this return, an inverted layout would push a mesh lacking alignment bits to the
    // right edge through the default case.
    if ((flags & 0x0F) == 0)
        return {0.0f, 0.0f, 0.0f};
    const cBoundingBox& bounds = mesh.m_bounds;
    const float width = bounds.m_max.x - bounds.m_min.x;
    const float height = bounds.m_max.y - bounds.m_min.y;
    float x = 0.0f;
    switch (flags & cDynamicMesh::kHorizontalMask) {
    case cDynamicMesh::kAlignRight:
        x = m_invertHorizontal ? 0.0f : static_cast<float>(m_box.right) - bounds.m_max.x;
        break;
    case cDynamicMesh::kAlignCenter:
        // Centres the bounds, taking off the offset the lines already have. Bounds of 60 to 140 in
        // a box 200 wide give 0; in one 300 wide they give 50.
        x = (static_cast<float>(int64_t(m_box.right) - m_box.left) - width) * 0.5f - bounds.m_min.x;
        break;
    default:
        x = m_invertHorizontal ? static_cast<float>(m_box.right) - bounds.m_max.x : 0.0f;
        break;
    }
    float y = 0.0f;
    switch (flags & cDynamicMesh::kVerticalMask) {
    case cDynamicMesh::kAlignTop:
        // With y running up, this puts the top of the text at the box's `bottom` value.
        y = static_cast<float>(m_box.bottom) - height;
        break;
    case cDynamicMesh::kAlignMiddle:
        // The box height is halved as an integer, so a height of 101 counts as 50; a text 30 high
        // then moves up by 35.
        y = static_cast<float>((int64_t(m_box.bottom) - m_box.top) / 2) - bounds.m_max.y * 0.5f;
        break;
    default:
        break;
    }
    return {x, y, 0.0f};
}

void cGraphicsTextBase::PlaceMesh(const cDynamicMesh& mesh)
{
    if ((mesh.m_flags & 0x0F) == 0)
        return;
    cMatrix translation;
    translation.MakeTranslation(GetPlacement(mesh));
    // The translation stands on the left, so it is applied first, in layout units, and the current
    // world transform acts on the result.
    GetGraphics()->SetWorldMatrix(translation * GetRenderGlobals().world);
}

void cGraphicsTextBase::Draw(cDynamicMesh& mesh, const float colour[4])
{
    cFontResource* font = mesh.GetFont();
    if (font == nullptr || mesh.m_batches.empty())
        return;
    cGraphics* graphics = GetGraphics();
    // Depth writing is restored at the end; the world matrix, the material colour and the cleared
    // texture stages stay as set here.
    const bool zWrite = graphics->m_zWrite;
    graphics->SetZWriteCached(false);
    cMaterial& material = *m_material;
    mesh.m_vertices.Bind();
    graphics->GetQuadIndexBuffer().Bind();
    PlaceMesh(mesh);
    // A font drawn without filtering is filtered where its texels come out under a pixel.
    material.SetFilter(font->IsFiltered() ? 2 : TexelsUnderAPixel(*font) ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        graphics->m_materialColor[i] = colour[i];
    // The text uses stage 0 alone; textures left in the others by earlier draws must not take
    // part.
    for (int stage = 1; stage < 8; ++stage)
        graphics->SetTexture(stage, nullptr);
    // The count covers the whole vertex buffer for each batch; first_index is what selects the
    // region.
    const uint32_t vertexCount = mesh.GetVertexCount();
    for (const cTextBatch& batch : mesh.m_batches) {
        // A texture unloaded since the layout leaves its quads out rather than drawing another's.
        cDirectXTexture* texture = GetResourceTexture(batch.texture);
        if (texture == nullptr)
            continue;
        material.m_stages[0].m_texture = texture;
        material.Apply();
        graphics->DrawIndexed(vertexCount, static_cast<uint32_t>(batch.triangle_count),
                              static_cast<uint32_t>(batch.first_index));
        material.AfterDraw();
    }
    // The material outlives this draw and should not go on pointing at the last font texture.
    material.m_stages[0].m_texture = nullptr;
    graphics->SetZWriteCached(zWrite);
}

void cGraphicsTextBase::DrawTextF(int32_t flags, const float colour[4], const wchar_t* format, ...)
{
    // Wide printf reports overflow without saying how much room it needs: grow until it fits.
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        // A formatting pass uses up the argument list, so each attempt starts a new one.
        va_list args;
        va_start(args, format);
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written >= 0) {
            buffer.resize(std::min<size_t>(static_cast<size_t>(written), kFormatLimit));
            break;
        }
        // The buffer grows from 1024 through 4096 and 16384 to 65536 units; a failure at that size
        // ends the attempts.
        if (buffer.size() >= (1u << 16)) {
            // Too long, or a conversion failed: keep what was written before it.
            buffer.back() = 0;
            buffer.resize(std::min(std::wcslen(buffer.data()), kFormatLimit));
            break;
        }
        buffer.resize(buffer.size() * 4);
    }
    buffer.push_back(0);
    // One value serves as mesh flags and layout flags, so alignment and kShortText or kRawLine can
    // be combined in it.
    m_mesh.m_flags = flags;
    BuildText(m_box, m_mesh, buffer.data(), flags);
    Draw(m_mesh, colour);
}

cGpuRect TextBoxOf(const cBoundingBox& box)
{
    if (box.IsEmpty())
        return {0, 0, 0, 0};
    const auto extent = [](float value) {
        // Converting a float outside the int range is undefined. The limit is the largest float
        // below 2^31, and a NaN fails both comparisons, so it gives 0 as well; 12.9 gives 12.
        return value > -2147483520.0f && value < 2147483520.0f ? static_cast<int32_t>(value) : 0;
    };
    return {0, 0, extent(box.m_max.x - box.m_min.x), extent(box.m_max.y - box.m_min.y)};
}
