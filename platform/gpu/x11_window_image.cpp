#include "platform/gpu/x11_window_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

struct cX11WindowImage::cX11 {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
};

namespace {

// Set by the error handler while the server is asked to attach the segment and to show it.
bool g_attachRefused = false;

int NoteAttachError(Display*, XErrorEvent*) {
  g_attachRefused = true;
  return 0;
}

// True when the server reads the very memory this process mapped: a server in another IPC
// namespace (a container, a display forwarded from elsewhere) may attach a segment of its own
// under the same id without an error. A pixel put from the segment on a pixmap is read back
// through the connection (the segment is attached read-only: nothing is written into it).
bool SharesSegment(Display* display, Window window, int depth, GC gc, XImage* image) {
  const uint32_t marker = 0x5A3C96;
  *reinterpret_cast<volatile uint32_t*>(image->data) = marker;
  g_attachRefused = false;
  XErrorHandler previous = XSetErrorHandler(&NoteAttachError);
  const Pixmap pixmap = XCreatePixmap(display, window, 1, 1, static_cast<unsigned>(depth));
  XShmPutImage(display, pixmap, gc, image, 0, 0, 0, 0, 1, 1, False);
  XImage* back = XGetImage(display, pixmap, 0, 0, 1, 1, AllPlanes, ZPixmap);
  XFreePixmap(display, pixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  const bool same = back && !g_attachRefused && (XGetPixel(back, 0, 0) & 0xFFFFFFu) == marker;
  if (back) XDestroyImage(back);
  return same;
}

}  // namespace

std::unique_ptr<cX11WindowImage> cX11WindowImage::Open(SDL_Window* window, int width, int height) {
  if (!window || width <= 0 || height <= 0) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = info.info.x11.display;
  if (!XShmQueryExtension(display)) return nullptr;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return nullptr;

  std::unique_ptr<cX11WindowImage> result(new cX11WindowImage());
  result->m_x11 = std::make_unique<cX11>();
  cX11& x = *result->m_x11;
  x.display = display;
  x.window = info.info.x11.window;
  result->m_window = window;
  result->m_windowId = SDL_GetWindowID(window);
  x.image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                            &x.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // The frame's rows go in as they are: the server's pixels must be the frame's layout.
  if (!x.image || x.image->bits_per_pixel != 32 || x.image->byte_order != LSBFirst || x.image->red_mask != 0xFF0000 ||
      x.image->green_mask != 0xFF00 || x.image->blue_mask != 0xFF)
    return nullptr;
  x.segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(x.image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (x.segment.shmid < 0) return nullptr;
  void* address = shmat(x.segment.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(x.segment.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  x.segment.shmaddr = x.image->data = static_cast<char*>(address);
  x.segment.readOnly = True;
  // A server that cannot map the segment answers with an error, which would end the process
  // through the default handler: caught here instead.
  XSync(display, False);
  g_attachRefused = false;
  XErrorHandler previous = XSetErrorHandler(&NoteAttachError);
  const bool attached = XShmAttach(display, &x.segment);
  XSync(display, False);
  XSetErrorHandler(previous);
  // Marked for removal now that both sides hold it: it goes with the last detach, also when the
  // process dies.
  shmctl(x.segment.shmid, IPC_RMID, nullptr);
  if (!attached || g_attachRefused) return nullptr;
  x.attached = true;
  x.gc = XCreateGC(display, x.window, 0, nullptr);
  if (!x.gc || !SharesSegment(display, x.window, attributes.depth, x.gc, x.image)) return nullptr;
  result->m_pixels = reinterpret_cast<uint8_t*>(address);
  result->m_width = width;
  result->m_height = height;
  result->m_pitch = x.image->bytes_per_line;
  return result;
}

cX11WindowImage::~cX11WindowImage() {
  if (!m_x11) return;
  cX11& x = *m_x11;
  // With the video subsystem gone the display is closed (and the server let go of the
  // segment); the window alone may be gone while the display stays.
  const bool displayOpen = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (displayOpen) {
    if (x.gc) XFreeGC(x.display, x.gc);
    if (x.attached) XShmDetach(x.display, &x.segment);
    XSync(x.display, False);
  }
  if (x.segment.shmaddr) shmdt(x.segment.shmaddr);
  if (x.image) {
    x.image->data = nullptr;  // the segment's, not the image's to free
    XDestroyImage(x.image);
  }
}

void cX11WindowImage::WaitShown() {
  if (!m_sent) return;
  m_sent = false;
  // A round trip: every request before it, the copies included, is done.
  XSync(m_x11->display, False);
}

void cX11WindowImage::Send(const cPresentRect* rects, int count) {
  // The window destroyed under us: nothing to show it on (and no error to draw from the server).
  if (count <= 0 || SDL_GetWindowID(m_window) != m_windowId) return;
  cX11& x = *m_x11;
  for (int i = 0; i < count; ++i) {
    const cPresentRect& r = rects[i];
    XShmPutImage(x.display, x.window, x.gc, x.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.width),
                 static_cast<unsigned>(r.height), False);
  }
  XFlush(x.display);
  m_sent = true;
}
