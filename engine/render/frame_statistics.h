#pragma once
// Frames per second with the slowest and fastest rate of the last second, and a three-line
// block of diagnostics drawn over the scene: those rates, the frame's triangle and draw-call
// counts so far, and texture memory free and used in MiB. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "platform/gpu/gpu_types.h"

class cCamera;

class cFrameStatistics {
public:
    // An orthographic text camera over (0, 0)-(width, height), placed at z -1000 looking at the
    // origin; the text is drawn translated to `position`.
    cFrameStatistics(float width, float height, float zNear, float zFar, const cVector3& position);
    virtual ~cFrameStatistics();
    cFrameStatistics(const cFrameStatistics&) = delete;
    cFrameStatistics& operator=(const cFrameStatistics&) = delete;

    // Once per game update: at each one-second boundary the rates of the second are taken.
    void Update(float dt);
    // Counts a frame and draws the block through the own camera in the text service's font 0,
    // white, top-left of the text viewport; depth, lighting and the service's box are restored.
    void Draw();

    float GetFramesPerSecond() const { return m_framesPerSecond; }
    // Of the last completed second; FLT_MIN and FLT_MAX before the first.
    float GetSlowestFrameTime() const { return m_slowestFrameTime; }
    float GetFastestFrameTime() const { return m_fastestFrameTime; }
    int32_t GetFrames() const { return m_frames; }
    cCamera& GetCamera() { return *m_camera; }

private:
    cCamera* m_camera = nullptr;
    std::unique_ptr<cCamera> m_ownedCamera;
    cVector3 m_textPosition;
    int32_t m_frames = 0;
    float m_slowestFrameTime;
    float m_fastestFrameTime;
    float m_runningFastest;
    float m_runningSlowest;
    float m_frameTime = 0.0f;
    float m_secondAccumulator = 0.0f;
    float m_framesPerSecond = 0.0f;
    int32_t m_fontId = 0;
    cGpuRect m_textViewport{0, 0, 0, 0};
    bool m_savedDepth = false;
    bool m_savedLighting = false;
    cGpuRect m_savedBox{0, 0, 0, 0};
};
