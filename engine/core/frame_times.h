#pragma once
// The main loop's frame-time log, a developer setting: with "debug.frame_times" set to "1" the
// log gets one line every kFrameTimesWindow frames with the mean and the slowest frame's update,
// draw and present (handing the finished picture to the window, and of that the main thread's own
// processor time: the rest is waiting, on the display for one) in milliseconds.

#include <string>

constexpr int kFrameTimesWindow = 120;

class cFrameTimes {
public:
    // Seconds of one frame's parts; the line is written once a window is full.
    void Add(double update, double draw, double present, double presentCpu);
    // The line of the window so far ("Frame times over N frames ...").
    std::string Line() const;
    int GetFrames() const { return m_frames; }

private:
    struct cPart {
        double sum = 0.0, most = 0.0;
    };
    cPart m_update, m_draw, m_present, m_presentCpu;
    int m_frames = 0;
};

// The graphics layer tells the loop how long the last present took; the loop takes it out once
// a frame (0 when nothing was presented since).
void NotePresentSeconds(double seconds, double cpuSeconds);
double TakePresentSeconds(double* cpuSeconds);
