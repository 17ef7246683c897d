/*
 * Turns a captured frame into OpenGL batches once, then replays them as often as wanted. Open
 * makes a hidden window, a context and the table of entry points; Load uses these to upload
 * textures, create a framebuffer for each colour buffer the frame draws into, and pack the
 * surviving primitives into one vertex buffer. Draw sends the batches in captured order through
 * Apply, which sets the pixel state and issues the clear or draw call, and ReadScreen copies back
 * the last target named by the frame. The calls must come in that order, because they share the
 * objects and vertex-array state held in cImpl. Close releases it all and also runs first in Open
 * and in the destructor.
 */
#include "bench/frame_replay.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/gpu/gpu_frame_capture.h"
#include "platform/gpu/gpu_types.h"

namespace {

// Every entry point is looked up through SDL, so the bench does not link the GL library.
#define REPLAY_GL_FUNCTIONS(X)                                                                        \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                               \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                                \
    X(void, Enable, (GLenum))                                                                         \
    X(void, Disable, (GLenum))                                                                        \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                         \
    X(void, ClearDepth, (GLdouble))                                                                   \
    X(void, ClearStencil, (GLint))                                                                    \
    X(void, Clear, (GLbitfield))                                                                      \
    X(void, BlendFuncSeparate, (GLenum, GLenum, GLenum, GLenum))                                      \
    X(void, BlendEquationSeparate, (GLenum, GLenum))                                                  \
    X(void, BlendColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                         \
    X(void, AlphaFunc, (GLenum, GLfloat))                                                             \
    X(void, DepthFunc, (GLenum))                                                                      \
    X(void, DepthMask, (GLboolean))                                                                   \
    X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                  \
    X(void, GenTextures, (GLsizei, GLuint*))                                                          \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                                 \
    X(void, BindTexture, (GLenum, GLuint))                                                            \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                                   \
    X(void, TexParameterfv, (GLenum, GLenum, const GLfloat*))                                         \
    X(void, TexEnvi, (GLenum, GLenum, GLint))                                                         \
    X(void, TexEnvfv, (GLenum, GLenum, const GLfloat*))                                               \
    X(void, MatrixMode, (GLenum))                                                                     \
    X(void, LoadMatrixf, (const GLfloat*))                                                            \
    X(void, LoadIdentity, ())                                                                         \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                           \
    X(void, DeleteBuffers, (GLsizei, const GLuint*))                                                  \
    X(void, BindBuffer, (GLenum, GLuint))                                                             \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                                    \
    X(void, VertexPointer, (GLint, GLenum, GLsizei, const void*))                                     \
    X(void, ColorPointer, (GLint, GLenum, GLsizei, const void*))                                      \
    X(void, TexCoordPointer, (GLint, GLenum, GLsizei, const void*))                                   \
    X(void, EnableClientState, (GLenum))                                                              \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                     \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                                      \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                             \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                        \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                            \
    X(void, GenRenderbuffers, (GLsizei, GLuint*))                                                     \
    X(void, DeleteRenderbuffers, (GLsizei, const GLuint*))                                            \
    X(void, BindRenderbuffer, (GLenum, GLuint))                                                       \
    X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                  \
    X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                                       \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                      \
    X(void, PixelStorei, (GLenum, GLint))                                                             \
    X(void, Finish, ())                                                                               \
    X(const GLubyte*, GetString, (GLenum))

// The entry points as members named without their gl prefix, built from the table above so that
// declaration and lookup can't drift apart. To use another OpenGL function, add a row there. The
// pointers stay null until Load has run with a context current.
struct cGl {
#define REPLAY_DECLARE(ret, name, args) ret(*name) args = nullptr;
    REPLAY_GL_FUNCTIONS(REPLAY_DECLARE)
#undef REPLAY_DECLARE

    bool Load(std::string& missing)
    {
// Expands to one lookup per table row, and its return leaves Load at the first name not found. The
// rows after that one keep their null pointers.
#define REPLAY_LOAD(ret, name, args)                                                       \
    name = reinterpret_cast<ret(*) args>(SDL_GL_GetProcAddress("gl" #name));               \
    if (name == nullptr) {                                                                 \
        missing = "gl" #name;                                                              \
        return false;                                                                      \
    }
        REPLAY_GL_FUNCTIONS(REPLAY_LOAD)
#undef REPLAY_LOAD
        return true;
    }
};

// One interleaved vertex as it lies in the buffer. Load passes its size as the stride and finds
// the fields by offsetof, so a changed field type needs a matching change in the pointer calls
// there.
struct cVertex {
    float position[4];  // x, y, z times w, and w: OpenGL divides and interpolates as the device does
    uint8_t color[4];   // r, g, b, a
    float uv[2];
};

struct cTarget {
    GLuint framebuffer = 0, texture = 0, depth = 0;
    int width = 0, height = 0;
};

// A run of primitives with one pixel state, or one clear.
struct cBatch {
    // Index into cImpl::states; Load checks it against the size before it makes a batch.
    uint32_t state = 0;
    GLenum mode = GL_TRIANGLES;
    // The run's range in the shared vertex buffer, counted in vertices and not in primitives: two
    // triangles take a count of 6.
    GLint first = 0;
    GLsizei count = 0;
    bool clear = false;
    // The rectangle, flags and colour are filled in for clears alone; a draw takes its scissor
    // from the pixel state's clip.
    cGpuRect rect{};
    uint32_t flags = 0, color = 0;
    // The captured colour buffer's address, used as a key into cImpl::targets and not read
    // through.
    const uint32_t* target = nullptr;
    GLuint texture = 0;  // the first stage's texture; 0 reads none
};

// The function number indexes the table directly: 4 gives GL_LEQUAL, for example. 0 acts like 1
// and never passes, and a number above 8 passes everything, so a bad value can't read beyond the
// table.
GLenum Compare(uint32_t f)
{
    static const GLenum map[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                                 GL_ALWAYS};
    return f <= 8 ? map[f] : GL_ALWAYS;
}

// The two BOTH modes have no case here and would fall to GL_ZERO, so ResolveBoth has to run on the
// factors first.
GLenum Factor(uint32_t f)
{
    switch (f) {
    case GPUBLEND_ZERO: return GL_ZERO;
    case GPUBLEND_ONE: return GL_ONE;
    case GPUBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case GPUBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GPUBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case GPUBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GPUBLEND_DESTALPHA: return GL_DST_ALPHA;
    case GPUBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case GPUBLEND_DESTCOLOR: return GL_DST_COLOR;
    case GPUBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case GPUBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case GPUBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case GPUBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
    }
}

// Splits a BOTH mode, which sets source and destination together, into the two separate factors
// OpenGL takes. Only the source is examined, and whatever the destination held is overwritten;
// other pairs pass through unchanged.
void ResolveBoth(uint32_t& src, uint32_t& dst)
{
    if (src == GPUBLEND_BOTHSRCALPHA) {
        src = GPUBLEND_SRCALPHA;
        dst = GPUBLEND_INVSRCALPHA;
    } else if (src == GPUBLEND_BOTHINVSRCALPHA) {
        src = GPUBLEND_INVSRCALPHA;
        dst = GPUBLEND_SRCALPHA;
    }
}

// Values without a case of their own fall back to adding, the usual blend.
GLenum Equation(uint32_t op)
{
    switch (op) {
    case GPUBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case GPUBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case GPUBLENDOP_MIN: return GL_MIN;
    case GPUBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Values without a case of their own repeat the texture.
GLint Wrap(uint32_t mode)
{
    switch (mode) {
    case GPUTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case GPUTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case GPUTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case GPUTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// A stage argument as a texture-environment source and operand.
void Argument(uint32_t arg, bool alpha, GLint& source, GLint& operand)
{
    // The masked bits choose the source. A choice not listed reads the vertex colour, which OpenGL
    // calls the primary colour.
    switch (arg & GPUTA_SELECTMASK) {
    case GPUTA_TEXTURE: source = GL_TEXTURE; break;
    case GPUTA_TFACTOR: source = GL_CONSTANT; break;
    case GPUTA_CURRENT: source = GL_PREVIOUS; break;
    default: source = GL_PRIMARY_COLOR; break;
    }
    // Two modifier bits outside the select mask: 0x10 inverts the argument and 0x20 spreads its
    // alpha over the colour channels.
    const bool complement = (arg & 0x10) != 0, replicate = (arg & 0x20) != 0;
    // The alpha combiner accepts only alpha operands, so alpha arguments come this way with or
    // without the replicate bit. A colour argument with both bits set (0x30) reads one minus the
    // source's alpha.
    if (alpha || replicate)
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Programs one half of the texture environment, colour or alpha, from a stage's operation and its
// two arguments. Apply calls it once for each half, after it has switched the environment to
// GL_COMBINE.
void Combine(const cGl& gl, uint32_t op, uint32_t arg1, uint32_t arg2, bool alpha)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src[2] = {static_cast<GLenum>(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB),
                           static_cast<GLenum>(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB)};
    const GLenum operand[2] = {static_cast<GLenum>(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                               static_cast<GLenum>(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB)};
    GLint s1, o1, s2, o2;
    Argument(arg1, alpha, s1, o1);
    Argument(arg2, alpha, s2, o2);
    GLint mode = GL_REPLACE;
    float scale = 1.0f;
    switch (op) {
    // GL_REPLACE outputs its first source only, so choosing the second argument means moving it
    // into the first place.
    case GPUTOP_SELECTARG2: s1 = s2; o1 = o2; break;
    case GPUTOP_MODULATE: mode = GL_MODULATE; break;
    // The scale multiplies the product before it is clamped: 0.5 times 0.5 gives 0.25, and doubled
    // 0.5.
    case GPUTOP_MODULATE2X: mode = GL_MODULATE; scale = 2.0f; break;
    case GPUTOP_MODULATE4X: mode = GL_MODULATE; scale = 4.0f; break;
    case GPUTOP_ADD: mode = GL_ADD; break;
    default: break;  // SELECTARG1
    }
    gl.TexEnvi(GL_TEXTURE_ENV, combine, mode);
    gl.TexEnvi(GL_TEXTURE_ENV, src[0], s1);
    gl.TexEnvi(GL_TEXTURE_ENV, operand[0], o1);
    gl.TexEnvi(GL_TEXTURE_ENV, src[1], s2);
    gl.TexEnvi(GL_TEXTURE_ENV, operand[1], o2);
    // Set even when it is 1, because the texture environment persists between batches and would
    // otherwise keep an earlier batch's 2 or 4.
    gl.TexEnvfv(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, &scale);
}

// Splits a 0xAARRGGBB colour into r, g, b, a from 0 to 1, the order OpenGL's colour calls take.
// 0x80FF0000 gives 1, 0, 0 and about 0.502.
void Unpack(uint32_t c, float* out)
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// Clamps to 0..255 and rounds to nearest, so 127.5 becomes 128. The clamp comes before the cast,
// since converting an out-of-range float to an integer is undefined; a NaN fails the first
// comparison and becomes 0.
uint8_t Byte(float v)
{
    v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
    return static_cast<uint8_t>(v + 0.5f);
}

}  // namespace

// All that lives between Open and Close. The OpenGL names here are plain numbers that free nothing
// when destroyed, so Close has to delete them before it overwrites the struct.
struct cFrameReplay::cImpl {
    cGl gl;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Set once SDL's video subsystem has started, so that Close gives back exactly the one start
    // made by Open.
    bool video = false;
    std::vector<cGpuPixelState> states;
    std::vector<cBatch> batches;
    // Keyed by the captured colour buffer's address, which is also how a sampler's texels are
    // recognised as an earlier target.
    std::map<const uint32_t*, cTarget> targets;
    std::vector<GLuint> textures;
    GLuint buffer = 0;
    // A 1x1 white texture bound where a stage has no picture to read. It is also listed in
    // textures, which is where Close frees it.
    GLuint white = 0;
    // The colour buffer of the last usable primitive in the frame, null until Load meets one.
    const uint32_t* screen = nullptr;

    // Makes a texture with level 0 only and records it for Close. The BGRA and 8_8_8_8_REV pair
    // reads each texel as a whole 0xAARRGGBB word, so the byte order of the machine doesn't
    // matter.
    GLuint Upload(int width, int height, const uint32_t* texels)
    {
        GLuint t = 0;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
        textures.push_back(t);
        return t;
    }

    // Returns the framebuffer for the state's colour buffer, creating it on first use. The first
    // state that names a buffer fixes its size and whether it gets a depth buffer; later calls
    // return it as it is.
    cTarget& Target(const cGpuPixelState& s)
    {
        cTarget& t = targets[s.color];
        if (t.framebuffer != 0)
            return t;
        t.width = s.width;
        t.height = s.height;
        gl.GenTextures(1, &t.texture);
        gl.BindTexture(GL_TEXTURE_2D, t.texture);
        // A null picture reserves storage without filling it, so the contents are undefined until
        // the frame clears or draws there.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        gl.GenFramebuffers(1, &t.framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        if (s.depth != nullptr) {
            gl.GenRenderbuffers(1, &t.depth);
            gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.width, t.height);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        }
        return t;
    }

    // Sets up and issues one batch. OpenGL keeps its state between calls, so each switch is set
    // either on or off here and nothing leaks in from the batch before. The target must already
    // exist, which Load sees to by calling Target before it adds a batch.
    void Apply(const cBatch& b)
    {
        const cGpuPixelState& s = states[b.state];
        const cTarget& t = targets[b.target];
        gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        gl.Viewport(0, 0, t.width, t.height);
        gl.Enable(GL_SCISSOR_TEST);
        if (b.clear) {
            // Rows aren't flipped: captured row 0 is OpenGL's row 0, so the top edge serves
            // directly as the scissor's y.
            gl.Scissor(b.rect.left, b.rect.top, b.rect.right - b.rect.left, b.rect.bottom - b.rect.top);
            // glClear obeys the colour and depth write masks, and an earlier batch may have left
            // them off, so both are opened first.
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.DepthMask(GL_TRUE);
            float c[4];
            Unpack(b.color, c);
            gl.ClearColor(c[0], c[1], c[2], c[3]);
            GLbitfield mask = 0;
            if (b.flags & GPUCLEAR_TARGET)
                mask |= GL_COLOR_BUFFER_BIT;
            if (t.depth != 0 && (b.flags & GPUCLEAR_ZBUFFER))
                mask |= GL_DEPTH_BUFFER_BIT;
            if (t.depth != 0 && (b.flags & GPUCLEAR_STENCIL))
                mask |= GL_STENCIL_BUFFER_BIT;
            gl.Clear(mask);
            return;
        }
        gl.Scissor(s.clip.left, s.clip.top, s.clip.right - s.clip.left, s.clip.bottom - s.clip.top);
        // Pixel centres at integer coordinates, row 0 at the bottom of OpenGL's picture (so a
        // target sampled later reads as the device's), depth 0..1 to -1..1.
        const float sx = 2.0f / t.width, sy = 2.0f / t.height;
        // Column-major, with the translation in the last four values. In a target 640 wide, x = 0
        // maps to 1/640 - 1, which the viewport turns into 0.5, the centre of the first column.
        // The translation is multiplied by the vertex's w, so it stays right after the divide.
        const float m[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 2, 0, sx * 0.5f - 1.0f, sy * 0.5f - 1.0f, -1, 1};
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(m);
        // OpenGL writes depth only while the depth test is enabled. A state that writes without
        // testing therefore keeps the test on with GL_ALWAYS.
        if (t.depth != 0 && (s.zTest || s.zWrite)) {
            gl.Enable(GL_DEPTH_TEST);
            gl.DepthFunc(s.zTest ? Compare(s.zFunc) : GL_ALWAYS);
            gl.DepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
        } else {
            gl.Disable(GL_DEPTH_TEST);
        }
        if (s.alphaTest) {
            gl.Enable(GL_ALPHA_TEST);
            gl.AlphaFunc(Compare(s.alphaFunc), (s.alphaRef & 255) / 255.0f);
        } else {
            gl.Disable(GL_ALPHA_TEST);
        }
        if (s.blend) {
            gl.Enable(GL_BLEND);
            uint32_t src = s.srcBlend, dst = s.dstBlend, srcA = s.srcBlendAlpha, dstA = s.dstBlendAlpha;
            ResolveBoth(src, dst);
            ResolveBoth(srcA, dstA);
            // Without separate alpha the alpha channel follows the colour factors, and the state's
            // own alpha factors are ignored.
            if (!s.separateAlpha) {
                srcA = src;
                dstA = dst;
            }
            gl.BlendFuncSeparate(Factor(src), Factor(dst), Factor(srcA), Factor(dstA));
            gl.BlendEquationSeparate(Equation(s.blendOp), Equation(s.separateAlpha ? s.blendOpAlpha : s.blendOp));
            float c[4];
            Unpack(s.blendFactor, c);
            gl.BlendColor(c[0], c[1], c[2], c[3]);
        } else {
            gl.Disable(GL_BLEND);
        }
        const uint32_t w = s.writeMask;
        // The mask is laid out as 0xAARRGGBB, and a non-zero byte lets its channel through:
        // 0x00FFFFFF writes colour and leaves alpha alone.
        gl.ColorMask((w >> 16) & 255 ? GL_TRUE : GL_FALSE, (w >> 8) & 255 ? GL_TRUE : GL_FALSE,
                     w & 255 ? GL_TRUE : GL_FALSE, (w >> 24) & 255 ? GL_TRUE : GL_FALSE);
        if (s.stageCount == 0) {
            gl.Disable(GL_TEXTURE_2D);
        } else {
            const cGpuStage& stage = s.stages[0];
            gl.Enable(GL_TEXTURE_2D);
            gl.BindTexture(GL_TEXTURE_2D, b.texture != 0 ? b.texture : white);
            if (stage.slot >= 0) {
                // In OpenGL these settings belong to the texture object, and batches may share a
                // texture with different samplers, so they are set again for each batch. The
                // minifying filter matters most: its default expects mipmaps, which the textures
                // here lack.
                const cGpuSampler& sampler = s.samplers[stage.slot];
                const GLint filter = sampler.linear ? GL_LINEAR : GL_NEAREST;
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Wrap(sampler.addressU));
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Wrap(sampler.addressV));
                float border[4];
                Unpack(sampler.border, border);
                gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
            }
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            float factor[4];
            Unpack(s.textureFactor, factor);
            gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            Combine(gl, stage.colorOp, stage.colorArg1, stage.colorArg2, false);
            Combine(gl, stage.alphaOp, stage.alphaArg1, stage.alphaArg2, true);
        }
        gl.DrawArrays(b.mode, b.first, b.count);
    }
};

cFrameReplay::cFrameReplay() : m_impl(std::make_unique<cImpl>()) {}

cFrameReplay::~cFrameReplay() { Close(); }

// May be called again, since it closes first. On failure it leaves what was already made for Close
// to release.
bool cFrameReplay::Open(int lpThreads, std::string& why)
{
    Close();
    cImpl& d = *m_impl;
    // Read when llvmpipe's screen is made, which a new display connection does afresh.
    setenv("LP_NUM_THREADS", std::to_string(std::max(lpThreads, 0)).c_str(), 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no display for OpenGL: ") + SDL_GetError();
        return false;
    }
    d.video = true;
    // The fixed-function calls, such as the matrix stack and the texture environment, exist only
    // in the compatibility profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    d.window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    d.context = d.window != nullptr ? SDL_GL_CreateContext(d.window) : nullptr;
    if (d.context == nullptr) {
        why = std::string("no OpenGL context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetSwapInterval(0);
    std::string missing;
    // Runs after the context is created, which also makes it current, as some platforms return
    // entry points only for a current context.
    if (!d.gl.Load(missing)) {
        why = "OpenGL lacks " + missing;
        return false;
    }
    return true;
}

// Gives "unknown" before a successful Open and again after Close, which resets the pointer to
// null.
std::string cFrameReplay::Renderer() const
{
    const GLubyte* name = m_impl->gl.GetString != nullptr ? m_impl->gl.GetString(GL_RENDERER) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "unknown";
}

// Walks the primitives in order, dropping those that draw nothing and joining neighbours into
// batches, then uploads the vertices in one go. Open must have succeeded first, because the calls
// go through the pointers it loads.
bool cFrameReplay::Load(const cGpuFrameCapture& capture, std::string& why)
{
    cImpl& d = *m_impl;
    const cGl& gl = d.gl;
    d.states = capture.states;
    d.batches.clear();
    const uint32_t whiteTexel = 0xFFFFFFFFu;
    d.white = d.Upload(1, 1, &whiteTexel);
    std::map<const uint32_t*, GLuint> uploaded;
    for (const auto& [key, t] : capture.textures) {
        // Works on a copy, as the capture is const. ORing in alphaOr forces bits on: 0xFF000000
        // turns 0x00123456 into the opaque 0xFF123456.
        std::vector<uint32_t> texels = t.texels;
        for (uint32_t& c : texels)
            c |= t.alphaOr;
        uploaded[key] = d.Upload(static_cast<int>(t.width), static_cast<int>(t.height), texels.data());
    }
    std::vector<cVertex> vertices;
    std::set<const uint32_t*> drawn;  // targets drawn into so far: sampling one reads what was drawn
    for (const cGpuCapturedPrimitive& p : capture.primitives) {
        if (p.state >= d.states.size()) {
            why = "a primitive names no captured state";
            return false;
        }
        const cGpuPixelState& s = d.states[p.state];
        if (s.color == nullptr || s.width <= 0 || s.height <= 0)
            continue;
        d.Target(s);
        // Set before culling, so a primitive that is dropped below still counts when the screen is
        // chosen.
        d.screen = s.color;
        if (p.kind == cGpuCapturedPrimitive::kClear) {
            cBatch b;
            b.state = p.state;
            b.clear = true;
            b.rect = p.rect;
            b.flags = p.flags;
            b.color = p.color;
            b.target = s.color;
            d.batches.push_back(b);
            drawn.insert(s.color);
            continue;
        }
        const int n = p.kind == cGpuCapturedPrimitive::kLine ? 2 : 3;
        if (n == 3) {
            // Culled here as the device culls: by the winding on screen (y down).
            const double cross = (double(p.v[1].x) - p.v[0].x) * (double(p.v[2].y) - p.v[0].y) -
                                 (double(p.v[1].y) - p.v[0].y) * (double(p.v[2].x) - p.v[0].x);
            // With y down a positive cross product is clockwise: (0,0), (10,0), (0,10) gives 100
            // and is dropped under GPUCULL_CW. Triangles without area go in any mode. OpenGL's own
            // face culling stays off, since its picture is upside down and would reverse the
            // winding.
            if (cross == 0 || (p.cull == GPUCULL_CW && cross > 0) || (p.cull == GPUCULL_CCW && cross < 0))
                continue;
        }
        GLuint texture = 0;
        int uvAttr = -1;
        if (s.stageCount > 0 && s.stages[0].slot >= 0) {
            const cGpuSampler& sampler = s.samplers[s.stages[0].slot];
            // Each slot takes two consecutive attributes, u and then v, so slot 1 starts two after
            // kGpuAttrTex.
            uvAttr = kGpuAttrTex + 2 * s.stages[0].slot;
            if (sampler.view.texels != nullptr) {
                const auto target = d.targets.find(sampler.view.texels);
                // A buffer the frame has already drawn into is sampled from its live target;
                // before that, the uploaded picture is used. If neither is found the texture stays
                // 0 and Apply binds white.
                if (drawn.count(sampler.view.texels) != 0 && target != d.targets.end())
                    texture = target->second.texture;
                else if (const auto u = uploaded.find(sampler.view.texels); u != uploaded.end())
                    texture = u->second;
            }
        }
        const GLenum mode = n == 2 ? GL_LINES : GL_TRIANGLES;
        // Only neighbours with the same state and mode are joined, which keeps the captured order
        // that blending depends on. Three triangles in a row with one state become a single batch
        // of 9 vertices.
        if (d.batches.empty() || d.batches.back().clear || d.batches.back().state != p.state ||
            d.batches.back().mode != mode) {
            cBatch b;
            b.state = p.state;
            b.mode = mode;
            b.first = static_cast<GLint>(vertices.size());
            b.target = s.color;
            b.texture = texture;
            d.batches.push_back(b);
        }
        for (int i = 0; i < n; ++i) {
            const cGpuScreenVertex& v = p.v[i];
            const float rhw = v.attr[kGpuAttrRhw];
            // Recovers w from its reciprocal and multiplies the position by it, so OpenGL's divide
            // restores the screen position while colours and coordinates interpolate in
            // perspective. With rhw 0.5, w is 2 and x = 100 is stored as 200. A zero, negative or
            // non-finite rhw falls back to w = 1, plain screen-space interpolation.
            const float w = std::isfinite(rhw) && rhw > 0.0f ? 1.0f / rhw : 1.0f;
            cVertex out{};
            out.position[0] = v.x * w;
            out.position[1] = v.y * w;
            out.position[2] = v.attr[kGpuAttrZ] * w;
            out.position[3] = w;
            for (int c = 0; c < 4; ++c)
                out.color[c] = Byte(v.attr[kGpuAttrColor + c]);
            // Both coordinates must lie within the attributes the primitive carries; otherwise
            // they keep the zeros from the initialiser.
            if (uvAttr >= 0 && uvAttr + 1 < p.attrCount) {
                out.uv[0] = v.attr[uvAttr];
                out.uv[1] = v.attr[uvAttr + 1];
            }
            vertices.push_back(out);
        }
        d.batches.back().count += n;
        drawn.insert(s.color);
    }
    gl.GenBuffers(1, &d.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, d.buffer);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(cVertex)), vertices.data(),
                  GL_STATIC_DRAW);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With a buffer bound, these pointers are byte offsets into it. They and the enabled arrays
    // stay set in the context, and Draw relies on that.
    gl.VertexPointer(4, GL_FLOAT, sizeof(cVertex), reinterpret_cast<const void*>(offsetof(cVertex, position)));
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(cVertex), reinterpret_cast<const void*>(offsetof(cVertex, color)));
    gl.TexCoordPointer(2, GL_FLOAT, sizeof(cVertex), reinterpret_cast<const void*>(offsetof(cVertex, uv)));
    // Positions are already in screen space, so the modelview stays identity and the projection
    // from Apply does the whole mapping.
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    for (auto& [key, t] : d.targets) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            why = "a target's framebuffer is not complete";
            return false;
        }
    }
    // Reached when every primitive was skipped for lacking a colour buffer or a positive size, or
    // when there were none.
    if (d.screen == nullptr) {
        why = "the frame draws nothing";
        return false;
    }
    return true;
}

// Can be repeated after one Load, since it leaves the batches and vertices alone. Targets keep
// their contents between calls, so a frame that doesn't clear draws over its previous result.
void cFrameReplay::Draw()
{
    for (const cBatch& b : m_impl->batches)
        m_impl->Apply(b);
    m_impl->gl.Finish();
}

// Returns an empty picture with zero sizes if no target was drawn. glReadPixels starts at OpenGL's
// bottom row, which holds the captured top row, so no flip is needed.
std::vector<uint32_t> cFrameReplay::ReadScreen(int& width, int& height)
{
    cImpl& d = *m_impl;
    width = height = 0;
    std::vector<uint32_t> pixels;
    const auto t = d.targets.find(d.screen);
    if (t == d.targets.end())
        return pixels;
    width = t->second.width;
    height = t->second.height;
    pixels.resize(static_cast<size_t>(width) * height);
    d.gl.BindFramebuffer(GL_FRAMEBUFFER, t->second.framebuffer);
    d.gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    d.gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    return pixels;
}

// The order matters: OpenGL objects go while their context still exists, then the context, its
// window and the video subsystem. Each step checks that its part was made, so it also works after
// a failed Open or when called twice.
void cFrameReplay::Close()
{
    cImpl& d = *m_impl;
    if (d.context != nullptr) {
        if (!d.textures.empty())
            d.gl.DeleteTextures(static_cast<GLsizei>(d.textures.size()), d.textures.data());
        for (auto& [key, t] : d.targets) {
            d.gl.DeleteFramebuffers(1, &t.framebuffer);
            d.gl.DeleteTextures(1, &t.texture);
            if (t.depth != 0)
                d.gl.DeleteRenderbuffers(1, &t.depth);
        }
        if (d.buffer != 0)
            d.gl.DeleteBuffers(1, &d.buffer);
        SDL_GL_DeleteContext(d.context);
    }
    if (d.window != nullptr)
        SDL_DestroyWindow(d.window);
    if (d.video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Back to the initial state, so no deleted name is reused and a later Open starts afresh.
    d = cImpl();
}
