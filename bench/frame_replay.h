#pragma once
// A captured frame (platform/gpu/gpu_frame_capture.h) drawn again by OpenGL through SDL, the
// frames bench's peer: under Mesa without a GPU that is llvmpipe, with `lpThreads` rasteriser
// threads beside the caller (LP_NUM_THREADS). Every target (the screen too) is a framebuffer
// object of the target's size, so the window stays small. The fixed-function pipeline stands
// for the device's: the first stage's colour and alpha operations, the sampler's filter and
// addressing, alpha test, depth, blending with separate alpha, the colour-write mask, scissor
// (the pixel state's clip). Needs a display (e.g. Xvfb).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct cGpuFrameCapture;

class cFrameReplay {
public:
    cFrameReplay();
    ~cFrameReplay();
    cFrameReplay(const cFrameReplay&) = delete;
    cFrameReplay& operator=(const cFrameReplay&) = delete;

    // False with the reason when there is no display or no OpenGL.
    bool Open(int lpThreads, std::string& why);
    // Uploads the frame's textures and geometry; false with the reason.
    bool Load(const cGpuFrameCapture& capture, std::string& why);
    // Draws the frame and waits until OpenGL has finished it.
    void Draw();
    // The last target drawn (the screen), as 0xAARRGGBB rows from the top.
    std::vector<uint32_t> ReadScreen(int& width, int& height);
    // The OpenGL implementation's name.
    std::string Renderer() const;
    void Close();

private:
    struct cImpl;
    std::unique_ptr<cImpl> m_impl;
};
