#include "engine/core/cursor_images.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kOutline = 0xFF000000;
constexpr uint32_t kFill = 0xFFFFFFFF;
constexpr uint32_t kGlow = 0xFFFFE060;

// Inside tests of the shapes, in pixel centres.
using tInside = bool (*)(float x, float y);

// The classic pointer: a wedge from the top-left corner with a short tail.
bool Arrow(float x, float y)
{
    const bool wedge = x >= 0.0f && y >= 0.0f && y <= 20.0f && x <= y * 0.62f;
    const bool tail = y >= 12.0f && y <= 27.0f && x >= 5.0f + (y - 12.0f) * 0.3f && x <= 8.0f + (y - 12.0f) * 0.3f;
    return wedge || tail;
}

// A pointing hand: a finger up from (10, 0) over a palm.
bool Hand(float x, float y)
{
    const bool finger = x >= 7.0f && x <= 13.0f && y >= 0.0f && y <= 16.0f;
    const bool palm = x >= 4.0f && x <= 24.0f && y >= 12.0f && y <= 30.0f;
    return finger || palm;
}

// Only the finger of the hand.
bool Finger(float x, float y) { return x >= 7.0f && x <= 13.0f && y >= 0.0f && y <= 24.0f; }

// A magnifying glass: a ring around (12, 12) and a handle to the lower right.
bool Lens(float x, float y)
{
    const float d = std::hypot(x - 12.0f, y - 12.0f);
    const bool ring = d <= 10.0f && d >= 6.0f;
    const bool handle = x >= 18.0f && y >= 18.0f && x <= 30.0f && y <= 30.0f && std::fabs(x - y) <= 2.5f;
    return ring || handle;
}

// A burst around the centre.
bool Light(float x, float y)
{
    const float dx = x - 16.0f, dy = y - 16.0f;
    return std::hypot(dx, dy) <= 6.0f || (std::fabs(dx) <= 1.5f && std::fabs(dy) <= 14.0f) ||
           (std::fabs(dy) <= 1.5f && std::fabs(dx) <= 14.0f) || (std::fabs(dx - dy) <= 2.0f && std::fabs(dx) <= 10.0f) ||
           (std::fabs(dx + dy) <= 2.0f && std::fabs(dx) <= 10.0f);
}

// Arrow heads: up from (16, 0), down to (16, 31), and the two upper diagonals.
bool Up(float x, float y) { return (y <= 14.0f && std::fabs(x - 16.0f) <= y * 0.9f) || (std::fabs(x - 16.0f) <= 3.0f && y <= 30.0f); }
bool Down(float x, float y) { return Up(x, 31.0f - y); }
bool UpLeft(float x, float y)
{
    return (x + y <= 16.0f) || (std::fabs(x - y) <= 3.0f && x + y <= 56.0f);
}
bool UpRight(float x, float y) { return UpLeft(31.0f - x, y); }

struct cShape {
    int id;
    tInside inside;
    int hotX, hotY;
    uint32_t fill;
};

constexpr cShape kShapes[] = {
    {101, &Light, 16, 16, kGlow}, {102, &Arrow, 0, 0, kFill},    {103, &Down, 16, 31, kFill},
    {104, &Hand, 10, 0, kFill},   {105, &Lens, 12, 12, kFill},   {106, &UpLeft, 0, 0, kFill},
    {107, &Up, 16, 0, kFill},     {108, &UpRight, 31, 0, kFill}, {109, &Finger, 10, 0, kFill},
};

} // namespace

bool DrawCursorImage(int id, cCursorImage& out)
{
    const cShape* shape = nullptr;
    for (const cShape& candidate : kShapes) {
        if (candidate.id == id)
            shape = &candidate;
    }
    if (shape == nullptr)
        return false;
    const int size = cCursorImage::kSize;
    out.pixels.assign(static_cast<size_t>(size * size), kClear);
    out.width = size;
    out.height = size;
    out.hotX = shape->hotX;
    out.hotY = shape->hotY;
    auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size &&
               shape->inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!inside(x, y))
                continue;
            // Pixels at the shape's edge form its outline, so it reads on any background.
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            out.pixels[static_cast<size_t>(y * size + x)] = edge ? kOutline : shape->fill;
        }
    }
    return true;
}
