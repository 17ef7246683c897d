/*
 * Keeps running totals of frame timings and reports them as one log line per window. Present times
 * arrive through NotePresentSeconds and wait in two file-wide totals until TakePresentSeconds
 * hands them over and clears them. Add collects the sum and peak of each part, logs Line when the
 * window is full and starts over.
 */
#include "engine/core/frame_times.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"

namespace {
// Written and read on the main thread, the only one that draws.
double g_presentSeconds = 0.0, g_presentCpuSeconds = 0.0;
}  // namespace

void NotePresentSeconds(double seconds, double cpuSeconds)
{
    // Added rather than assigned, so several presents between two takes count together.
    g_presentSeconds += seconds;
    g_presentCpuSeconds += cpuSeconds;
}

double TakePresentSeconds(double* cpuSeconds)
{
    const double s = g_presentSeconds;
    *cpuSeconds = g_presentCpuSeconds;
    g_presentSeconds = g_presentCpuSeconds = 0.0;
    return s;
}

void cFrameTimes::Add(double update, double draw, double present, double presentCpu)
{
    for (auto [part, seconds] :
         {std::pair{&m_update, update}, {&m_draw, draw}, {&m_present, present}, {&m_presentCpu, presentCpu}}) {
        part->sum += seconds;
        part->most = std::max(part->most, seconds);
    }
    if (++m_frames < kFrameTimesWindow)
        return;
    ENGINE_LOG(LOG_INFO, "%s", Line().c_str());
    *this = cFrameTimes();
}

std::string cFrameTimes::Line() const
{
    // Before the first frame the divisor is 1, so the means print as 0. Example: an update sum of
    // 0.6 s over 120 frames gives 5.00 ms.
    const double n = m_frames > 0 ? m_frames : 1;
    char line[256];
    std::snprintf(line, sizeof line,
                  "Frame times over %d frames (ms, mean / slowest): update %.2f / %.2f, draw %.2f / %.2f, "
                  "present %.2f / %.2f (on the main thread %.2f / %.2f)",
                  m_frames, m_update.sum * 1000.0 / n, m_update.most * 1000.0, m_draw.sum * 1000.0 / n,
                  m_draw.most * 1000.0, m_present.sum * 1000.0 / n, m_present.most * 1000.0,
                  m_presentCpu.sum * 1000.0 / n, m_presentCpu.most * 1000.0);
    return line;
}
