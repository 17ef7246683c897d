// Presentation through SDL, headless: a software renderer on a memory surface stands in for the
// window's renderer.

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/present_target.h"
#include "tests/platform/gpu/gpu_test_support.h"
// After the tests' headers: X11's macros (None, Bool) would break theirs.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

// A window (16 x 8 unless given) on SDL's dummy display (which keeps the window's surface in memory), the
// video driver chosen before as it was once the window is gone.
struct cDummyWindow {
  std::string previous;
  bool video = false;
  SDL_Window* window = nullptr;
  explicit cDummyWindow(int width = 16, int height = 8) {
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    previous = driver ? driver : "";
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (video) window = SDL_CreateWindow("present", 0, 0, width, height, 0);
  }
  ~cDummyWindow() {
    if (window) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
  }
};

}  // namespace

TEST_F(cGpuTest, PresentCopiesTheBackBufferThroughSdl) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(screen, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  ASSERT_NE(renderer, nullptr);
  {
    cSdlPresentTarget target(nullptr, renderer);
    Open(16, 8);
    PixelCamera();
    PlainColour();
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1, 0);
    DrawQuads(Rect(4, 2, 12, 6, 0xFFFF8000u), kFvfColorTex);
    ASSERT_EQ(Dev()->Present(&target), GPU_OK);
    std::vector<uint32_t> back = Pixels();
    SDL_LockSurface(screen);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t shown = static_cast<uint32_t*>(screen->pixels)[y * (screen->pitch / 4) + x];
        EXPECT_EQ(shown | 0xFF000000u, back[y * 16 + x]) << x << "," << y;
      }
    SDL_UnlockSurface(screen);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}

// Only changed rows go up to the texture: frames that differ in a few rows, then none, then all,
// each show whole.
TEST_F(cGpuTest, PresentShowsEachFrameWholeWhenFewRowsChange) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(screen, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  ASSERT_NE(renderer, nullptr);
  {
    cSdlPresentTarget target(nullptr, renderer);
    Open(16, 8);
    PixelCamera();
    PlainColour();
    const struct {
      float y0, y1;
      uint32_t color;
    } frames[] = {{0, 8, 0xFF405060u}, {3, 5, 0xFFFF8000u}, {3, 5, 0xFFFF8000u}, {6, 7, 0xFF00FF00u}, {0, 8, 0xFF102030u}};
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1, 0);
    for (const auto& f : frames) {
      DrawQuads(Rect(2, f.y0, 14, f.y1, f.color), kFvfColorTex);
      ASSERT_EQ(Dev()->Present(&target), GPU_OK);
      std::vector<uint32_t> back = Pixels();
      SDL_LockSurface(screen);
      int wrong = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
          wrong += (static_cast<uint32_t*>(screen->pixels)[y * (screen->pitch / 4) + x] | 0xFF000000u) != back[y * 16 + x];
      SDL_UnlockSurface(screen);
      EXPECT_EQ(wrong, 0) << "the frame with rows " << f.y0 << " to " << f.y1;
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}

// A window of the frame's size without the retrace to wait for takes frames into its own surface
// (SDL's dummy display keeps one in memory): each shows whole, changed in few rows or in none.
TEST_F(cGpuTest, PresentWritesStraightIntoAWindowOfTheFramesSize) {
  cDummyWindow dummy;
  ASSERT_TRUE(dummy.video) << SDL_GetError();
  SDL_Window* window = dummy.window;
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    cSdlPresentTarget target(window);
    Open(16, 8);
    PixelCamera();
    PlainColour();
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1, 0);
    const float frames[][2] = {{0, 8}, {3, 5}, {3, 5}, {6, 7}};
    uint32_t color = 0xFF405060u;
    for (const auto& rows : frames) {
      DrawQuads(Rect(2, rows[0], 14, rows[1], color), kFvfColorTex);
      color += 0x00203040u;
      ASSERT_EQ(Dev()->Present(&target), GPU_OK);
      const std::vector<uint32_t> back = Pixels();
      SDL_Surface* shown = SDL_GetWindowSurface(window);
      ASSERT_NE(shown, nullptr);
      int wrong = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
          wrong += ((static_cast<uint32_t*>(shown->pixels)[y * (shown->pitch / 4) + x] ^ back[y * 16 + x]) & 0xFFFFFFu) != 0;
      EXPECT_EQ(wrong, 0) << "the frame with rows " << rows[0] << " to " << rows[1];
    }
  }
}

namespace {

// The frames of the tables below on a 650 x 24 window, in blocks of 64 columns by 8 rows (the
// last column of blocks 10 wide): quads drawn, whether the window is uncovered before the present
// (the server keeps nothing of a covered window), and the rectangles the present must send: the
// first frame and an uncovered window whole, nothing for an unchanged frame, else each changed
// block's rows from the first to the last that changed, blocks of a row of blocks with fewer
// than four unchanged ones between them in one rectangle, and rectangles of the same columns
// one under the other in one.
struct cSentFrame {
  std::vector<std::array<float, 4>> quads;  // x0, y0, x1, y1
  uint32_t color;
  bool uncover;
  std::vector<cPresentRect> sent;
};

const std::vector<cSentFrame>& SentFrames() {
  static_assert(cSdlPresentTarget::kBlockColumns == 64 && cSdlPresentTarget::kBlockRows == 8 &&
                    cSdlPresentTarget::kGapBlocks == 4,
                "the rectangles below are those of 64 x 8 blocks, four unchanged ones apart");
  static const std::vector<cSentFrame> frames = {
      {{}, 0, false, {{0, 0, 650, 24}}},
      {{}, 0, false, {}},
      {{{10, 3, 20, 5}}, 0xFF405060u, false, {{0, 3, 64, 2}}},
      {{{10, 3, 20, 5}}, 0xFF405060u, false, {}},
      {{{70, 9, 80, 10}}, 0xFF60A0F0u, false, {{64, 9, 64, 1}}},
      {{{60, 6, 140, 12}}, 0xFF30C020u, false, {{0, 6, 192, 6}}},
      {{{130, 2, 131, 3}, {400, 5, 401, 6}}, 0xFFF0F0F0u, false, {{128, 2, 320, 4}}},
      {{{10, 12, 11, 13}, {330, 14, 331, 15}}, 0xFF2040F0u, false, {{0, 12, 64, 1}, {320, 14, 64, 1}}},
      {{{0, 0, 650, 24}}, 0xFF102030u, false, {{0, 0, 650, 24}}},
      {{}, 0, true, {{0, 0, 650, 24}}},
      {{{100, 23, 101, 24}}, 0xFFFFFFFFu, false, {{64, 23, 64, 1}}},
      {{{645, 17, 648, 19}}, 0xFF808080u, false, {{640, 17, 10, 2}}},
      {{}, 0, false, {}},
  };
  return frames;
}

std::string Describe(const std::vector<cPresentRect>& rects) {
  std::string text;
  for (const cPresentRect& r : rects) {
    char one[64];
    std::snprintf(one, sizeof one, "{%d,%d %dx%d}", r.x, r.y, r.width, r.height);
    text += one;
  }
  return text.empty() ? "none" : text;
}

}  // namespace

// Presents the frames of SentFrames through `target` (a window of 650 x 24), comparing what the
// window shows (read by `shown`: 0x??RRGGBB rows, as many as the window is wide) with the back
// buffer, and the rectangles sent with the table's.
class cPresentSentTest : public cGpuTest {
 protected:
  void PresentFrames(SDL_Window* window, cSdlPresentTarget& target, bool shared,
                     const std::function<std::vector<uint32_t>()>& shown) {
    Open(650, 24);
    PixelCamera();
    PlainColour();
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1, 0);
    int frame = 0;
    for (const cSentFrame& f : SentFrames()) {
      for (const auto& q : f.quads) DrawQuads(Rect(q[0], q[1], q[2], q[3], f.color), kFvfColorTex);
      if (f.uncover) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        event.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&event);
      }
      ASSERT_EQ(Dev()->Present(&target), GPU_OK);
      EXPECT_EQ(target.SentThroughSharedImage(), shared) << "frame " << frame;
      EXPECT_EQ(Describe(target.LastSentRects()), Describe(f.sent)) << "frame " << frame;
      const std::vector<uint32_t> back = Pixels();
      const std::vector<uint32_t> window = shown();
      ASSERT_EQ(window.size(), back.size());
      int wrong = 0;
      for (size_t i = 0; i < back.size(); ++i) wrong += ((window[i] ^ back[i]) & 0xFFFFFFu) != 0;
      EXPECT_EQ(wrong, 0) << "frame " << frame;
      ++frame;
    }
  }
};

// SDL's dummy display keeps the window's surface in memory: the surface holds the frame, and
// the rectangles go to SDL's update of the window.
TEST_F(cPresentSentTest, TheWindowsSurfaceIsSentTheChangedBlocksAndAllOnceUncovered) {
  cDummyWindow dummy(650, 24);
  ASSERT_TRUE(dummy.video) << SDL_GetError();
  ASSERT_NE(dummy.window, nullptr) << SDL_GetError();
  cSdlPresentTarget target(dummy.window);
  PresentFrames(dummy.window, target, false, [&] {
    SDL_Surface* surface = SDL_GetWindowSurface(dummy.window);
    std::vector<uint32_t> pixels;
    if (!surface) return pixels;
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x)
        pixels.push_back(static_cast<const uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x]);
    return pixels;
  });
}

namespace {

// An X server of its own (Xvfb, which picks a free display) for SDL's X11 driver, the driver
// and display chosen before as they were once it is gone; `command` goes before Xvfb's name and
// `options` after its own. Without Xvfb (or the command), `video` stays false.
struct cXvfbWindow {
  std::string previousDriver, previousDisplay;
  std::optional<std::string> previousBus;
  pid_t server = -1;
  bool video = false;
  SDL_Window* window = nullptr;
  cXvfbWindow(int width, int height, std::vector<std::string> command = {}, const std::vector<std::string>& options = {}) {
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    const char* display = SDL_getenv("DISPLAY");
    const char* bus = SDL_getenv("DBUS_SESSION_BUS_ADDRESS");
    previousDriver = driver ? driver : "";
    previousDisplay = display ? display : "";
    if (bus) previousBus = bus;
    // Without a session bus libdbus would start one for the display, for SDL's X11 driver, and
    // keep what it read of it past SDL_Quit.
    SDL_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    const std::string fd = std::to_string(pipe[1]);
    server = fork();
    if (server == 0) {
      ::close(pipe[0]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      for (const char* word : {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x100x24", "-nolisten", "tcp"})
        command.emplace_back(word);
      command.insert(command.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& word : command) argv.push_back(word.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    ::close(pipe[1]);
    // The server writes its display's number once it takes connections; a missing or failed
    // one closes the pipe unwritten.
    std::string number;
    char c = 0;
    while (server > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (number.empty()) return;
    SDL_setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_setenv("DISPLAY", (":" + number).c_str(), 1);
    video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (video) window = SDL_CreateWindow("present", 0, 0, width, height, SDL_WINDOW_SHOWN);
  }
  ~cXvfbWindow() {
    if (window) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The X11 driver's session bus connection ends only with SDL itself.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    SDL_setenv("SDL_VIDEODRIVER", previousDriver.c_str(), 1);
    SDL_setenv("DISPLAY", previousDisplay.c_str(), 1);
    if (previousBus)
      SDL_setenv("DBUS_SESSION_BUS_ADDRESS", previousBus->c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  // What the server shows in the window.
  std::vector<uint32_t> Shown() const {
    std::vector<uint32_t> pixels;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return pixels;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return pixels;
  }
};

}  // namespace

// On an X server the frame goes into an image shared with the server, which copies the sent
// rectangles to the window after the present returns: the window shows every frame whole,
// those sent in part included.
TEST_F(cPresentSentTest, AnXWindowIsSentTheChangedBlocksOfASharedImage) {
  cXvfbWindow x(650, 24);
  if (!x.video) GTEST_SKIP() << "no Xvfb to show a window on";
  ASSERT_NE(x.window, nullptr) << SDL_GetError();
  cSdlPresentTarget target(x.window);
  PresentFrames(x.window, target, true, [&] { return x.Shown(); });
}

// A server that cannot share this process's memory: one without the extension, and one in an IPC
// namespace of its own (as in a container, or a display on another machine), where the
// segment's id names nothing or another segment. The frames go through SDL's window surface
// instead, and the window still shows each of them whole.
TEST_F(cPresentSentTest, AnXServerThatSharesNoMemoryIsSentTheWindowsSurface) {
  const struct {
    const char* what;
    std::vector<std::string> command, options;
  } servers[] = {
      {"without MIT-SHM", {}, {"-extension", "MIT-SHM"}},
      {"in an IPC namespace of its own", {"unshare", "--ipc", "--user", "--map-root-user"}, {}},
  };
  int shown = 0;
  for (const auto& server : servers) {
    SCOPED_TRACE(server.what);
    cXvfbWindow x(650, 24, server.command, server.options);
    if (!x.video) continue;
    ++shown;
    ASSERT_NE(x.window, nullptr) << SDL_GetError();
    cSdlPresentTarget target(x.window);
    PresentFrames(x.window, target, false, [&] { return x.Shown(); });
    TearDown();  // the next server's frames start on a new device
  }
  if (shown == 0) GTEST_SKIP() << "no Xvfb to show a window on";
}
