/*
 * Measures frame times and draws them as text. Update adds game time and closes the books once a
 * second; Draw counts a frame and takes the time gathered since the previous Draw as its length.
 * Two updates of 0.008 before one Draw therefore make one frame of 0.016.
 */
#include "engine/render/frame_statistics.h"

#include <algorithm>
#include <cfloat>

#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "engine/render/text_renderer.h"
#include "platform/gpu/gpu_device.h"

// The running extremes start at the far ends, so the first frame replaces both. FLT_MIN is the
// smallest normal positive float, not a negative one, which keeps the division in Draw away from
// zero.
cFrameStatistics::cFrameStatistics(float width, float height, float zNear, float zFar, const cVector3& position)
    : m_ownedCamera(std::make_unique<cCamera>())
    , m_textPosition(position)
    , m_slowestFrameTime(FLT_MIN)
    , m_fastestFrameTime(FLT_MAX)
    , m_runningFastest(FLT_MAX)
    , m_runningSlowest(FLT_MIN)
    , m_textViewport{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}
{
    m_camera = m_ownedCamera.get();
    m_camera->SetOrtho(0.0f, 0.0f, width, height, zNear, zFar);
    cMatrix placement;
    placement.MakeTranslation({0.0f, 0.0f, -1000.0f});
    placement.LookAt({0.0f, 0.0f, 0.0f});
    m_camera->SetWorldMatrix(placement);
}

cFrameStatistics::~cFrameStatistics() = default;

void cFrameStatistics::Update(float dt)
{
    m_secondAccumulator += dt;
    m_frameTime += dt;
    if (m_secondAccumulator >= 1.0f) {
        // Divides by the time really gathered: 51 frames in 1.02 s give 50.
        m_framesPerSecond = static_cast<float>(m_frames) / m_secondAccumulator;
        m_frames = 0;
        m_secondAccumulator -= 1.0f;
        m_slowestFrameTime = m_runningSlowest;
        m_fastestFrameTime = m_runningFastest;
        m_runningFastest = FLT_MAX;
        m_runningSlowest = FLT_MIN;
    }
}

void cFrameStatistics::Draw()
{
    ++m_frames;
    m_runningSlowest = std::max(m_runningSlowest, m_frameTime);
    m_runningFastest = std::min(m_runningFastest, m_frameTime);
    m_frameTime = 0.0f;

    cGraphics* graphics = GetGraphics();
    cTextRenderer* text = GetTextRenderer();
    m_camera->Apply();
    text->SetCurrentFont(0);
    cMatrix world;
    world.MakeTranslation(m_textPosition);
    graphics->SetWorldMatrix(world);

    // These three are put back at the end; the camera, world matrix and font stay as set here.
    m_savedDepth = graphics->IsDepthOn();
    m_savedLighting = graphics->GetLighting();
    m_savedBox = text->m_box;
    graphics->EnableDepth(false);
    graphics->SetLighting(false);
    text->m_box = m_textViewport;
    text->SetCurrentFont(m_fontId);

    cGpuDevice* device = graphics->GetDevice();
    const uint32_t available = device != nullptr ? device->GetAvailableTextureMem() : 0;
    const uint32_t atCreation = graphics->GetTextureMemoryAtCreation();
    // Free memory can exceed the figure at creation, and the unsigned difference would then wrap.
    const uint32_t used = atCreation > available ? atCreation - available : 0;
    const cRenderGlobals& globals = GetRenderGlobals();
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Rates are inverted frame times, so the slowest rate comes from the longest frame. Shifting
    // by 20 turns bytes into MiB.
    text->DrawTextF(cDynamicMesh::kAlignTop, white, L"FPS=%3.2f (%3.2f - %3.2f), tri: %i, dip: %i \n %u \n %u",
                    double(m_framesPerSecond), double(1.0f / m_slowestFrameTime), double(1.0f / m_fastestFrameTime),
                    globals.triangles, globals.drawCalls, available >> 20, used >> 20);

    graphics->EnableDepth(m_savedDepth);
    graphics->SetLighting(m_savedLighting);
    text->m_box = m_savedBox;
}
