// The display device on SDL: textured quads with OpenGL's fixed-function texture
// stage (the draw state's colour and alpha operations map onto GL_COMBINE), render
// targets as framebuffer objects, and software frames through the window surface.
// All rows are kept top row first in texture memory; only the final present to
// the window flips. Frames scale to the window by whole multiples when they fit,
// otherwise keeping the aspect ratio, nearest neighbour, black bars around.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#if K4_KEEP_GL_DRIVER
#include <EGL/egl.h>
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "gfx/dd.h"
#include "platform/gfx_platform.h"

namespace k4 {

namespace {

// Checked build only (K4_KEEP_GL_DRIVER). EGL loads the GL driver when SDL first opens it (a
// window made for OpenGL, a context) and unloads it again in SDL_Quit; what the driver keeps
// for the whole process is then reported at exit as leaked from an unmapped module, which no
// suppression can name. The software driver (the one the offscreen tests get without a GPU)
// is opened once more at start-up and never closed, so it stays mapped to the end and
// LeakSanitizer still sees its references.
#if K4_KEEP_GL_DRIVER
const bool g_bGlDriverKept = [] {
  // dladdr tells which library file holds eglGetProcAddress, and the driver is looked for relative
  // to that file. This runs during static initialisation, before main.
  Dl_info egl{};
  if (!dladdr(reinterpret_cast<void*>(&eglGetProcAddress), &egl) || !egl.dli_fname) return false;
  std::string dir = egl.dli_fname;
  // "/usr/lib/libEGL.so.1" is cut to "/usr/lib/", with the slash kept for the name that follows.
  dir.erase(dir.find_last_of('/') + 1);
  return dlopen((dir + "dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
}();
#endif

struct cFit {
  int x, y, w, h;
};

// Places a frame in a window. For 640x480 in 1920x1080 the whole factor is min(3, 2) = 2, giving
// 1280x960 at (320, 60). In 500x400 no whole factor fits and the width limits: 500x375 at (0, 12).
// In 600x400 the height limits: 533x400 at (33, 0).
cFit FitFrame(int fw, int fh, int ww, int wh) {
  // An empty frame or window has no ratio, and dividing by its size would fail. The window's own
  // size is returned, so callers that divide by the result test it again.
  if (fw <= 0 || fh <= 0 || ww <= 0 || wh <= 0) return {0, 0, ww, wh};
  const int s = std::min(ww / fw, wh / fh);
  int w, h;
  if (s >= 1) {
    w = fw * s;
    h = fh * s;
  } else if (static_cast<int64_t>(ww) * fh <= static_cast<int64_t>(wh) * fw) {
    w = ww;
    h = static_cast<int>(static_cast<int64_t>(fh) * ww / fw);
  } else {
    h = wh;
    w = static_cast<int>(static_cast<int64_t>(fw) * wh / fh);
  }
  return {(ww - w) / 2, (wh - h) / 2, w, h};
}

// Works in one of two ways, told apart by m_accel: with a GL context from Begin until DropContext,
// or else through the window surface. The context can be current on one thread at a time; m_owner
// names that thread, or none, and GL work goes through Current first. Texture ids are positions in
// m_tex.
class cSdlDevice : public cDisplayDevice {
 public:
  explicit cSdlDevice(SDL_Window* w) : m_win(w) {}
  ~cSdlDevice() override { DropContext(); }

  bool Begin(int, int, bool vsync) override {
    if (!m_win) return false;
    // A context that already exists is only made current again.
    if (!m_ctx) {
      m_ctx = SDL_GL_CreateContext(m_win);
      if (!m_ctx) {
        ReportLog("SDL_GL_CreateContext: %s", SDL_GetError());
        return false;
      }
    } else if (SDL_GL_MakeCurrent(m_win, m_ctx) != 0) {
      return false;
    }
    m_owner = std::this_thread::get_id();
    int major = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The first character is enough: "2.1" is refused, "3.3" and "4.6" pass. Dropping the context
    // leaves m_accel false, so frames can still go through the window surface.
    if (!version || version[0] < '3') {  // framebuffer objects are needed
      ReportLog("OpenGL %s", version ? version : "?");
      DropContext();
      return false;
    }
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTex);
    // Slot 0 is taken by an empty entry, so id 0 can mean "no texture" and serve as the failure
    // result of CreateTexture.
    m_tex.assign(1, cTex{});
    // Quads without a texture are drawn with this single white texel: multiplied by the quad's
    // colour it gives just that colour, so Draw needs no second path.
    m_white = CreateTexture(1, 1, false);
    const uint32_t white = 0xFFFFFFFFu;
    Upload(m_white, &white);
    m_accel = true;
    return glGetError() == GL_NO_ERROR;
  }

  void End() override { DropContext(); }

  void Detach() override {
    // Only the thread that holds the context can let go of it; called on another thread this does
    // nothing. With the owner cleared, whichever thread next calls Current takes the context.
    if (m_ctx && m_owner == std::this_thread::get_id()) {
      SDL_GL_MakeCurrent(m_win, nullptr);
      m_owner = std::thread::id();
      // Making a context current gave this thread SDL's per-thread storage, which SDL frees
      // only on threads it made itself; ours (the game thread) may end after this call.
      // Freed here, it is made again if the thread draws or reads an error once more.
      SDL_TLSCleanup();
    }
  }

  // Returns the id of the new texture or 0 on failure, with the GL objects made so far deleted
  // again. A render target gets a framebuffer as well; only such textures can be drawn to or
  // cleared.
  int CreateTexture(int w, int h, bool rt) override {
    if (!Current() || w <= 0 || h <= 0 || w > m_maxTex || h > m_maxTex) return 0;
    cTex t;
    t.w = w;
    t.h = h;
    t.rt = rt;
    glGenTextures(1, &t.tex);
    glBindTexture(GL_TEXTURE_2D, t.tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Without data the contents would be undefined; this way a new texture starts fully
    // transparent.
    std::vector<uint32_t> zero(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    // This format and type pair reads each pixel as one 32-bit number 0xAARRGGBB, independent of
    // the machine's byte order. Upload and ReadBack use the same pair.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, zero.data());
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &t.tex);
      return 0;
    }
    if (rt) {
      glGenFramebuffers(1, &t.fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
      const GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (st != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &t.fbo);
        glDeleteTextures(1, &t.tex);
        return 0;
      }
    }
    // A freed slot is used before the list grows. With ids 1 to 3 in use and 2 destroyed, the next
    // texture gets id 2 again, so an id must not be used after its texture is destroyed.
    for (size_t i = 1; i < m_tex.size(); ++i)
      if (!m_tex[i].tex) {
        m_tex[i] = t;
        return static_cast<int>(i);
      }
    m_tex.push_back(t);
    return static_cast<int>(m_tex.size() - 1);
  }

  void DestroyTexture(int id) override {
    cTex* t = Get(id);
    if (!t || !Current()) return;
    if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
    // The slot is emptied, not removed, because removing it would shift the ids of the textures
    // behind it.
    glDeleteTextures(1, &t->tex);
    *t = cTex{};
  }

  // Replaces the whole picture, so argb must hold width times height pixels of this texture. An
  // unknown id is ignored.
  void Upload(int id, const uint32_t* argb) override {
    cTex* t = Get(id);
    if (!t || !Current()) return;
    glBindTexture(GL_TEXTURE_2D, t->tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->w, t->h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
  }

  void ReadBack(int id, uint32_t* argb) override {
    cTex* t = Get(id);
    if (!t || !Current()) return;
    // A render target is read through its framebuffer, a plain texture directly. Both deliver the
    // rows in texture order, top row first, into a buffer the caller has made large enough.
    if (t->fbo) {
      glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
      glReadPixels(0, 0, t->w, t->h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      glBindTexture(GL_TEXTURE_2D, t->tex);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
    }
  }

  void Clear(int target, int x, int y, int w, int h, uint32_t argb) override {
    cTex* t = Get(target);
    if (!t || !t->fbo || !Current()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glViewport(0, 0, t->w, t->h);
    // glClear ignores the viewport and would wipe the whole target; only the scissor limits it to
    // the rectangle. It is switched off again because it would cut later drawing as well.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    // Each byte is scaled to 0..1: 0x80FF0000 gives red 1.0, green and blue 0, and alpha 128/255,
    // about 0.5.
    glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                 (argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void Draw(int target, const cQuad& q) override {
    cTex* t = Get(target);
    // The target must have a framebuffer, so a plain texture id is refused like an unknown one.
    if (!t || !t->fbo || !Current() || q.w <= 0 || q.h <= 0) return;
    const cTex* s = Get(q.tex);
    const bool textured = s != nullptr;
    // An unknown texture id is treated like 0: the quad is filled from the white texel.
    if (!s) s = Get(m_white);
    if (!s) return;
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glViewport(0, 0, t->w, t->h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // y = 0 falls on the first row in texture memory, so frames are stored top row first without a
    // flip here.
    glOrtho(0, t->w, 0, t->h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, s->tex);
    SetStage(q.colorOp, q.alphaOp, q.color);
    // The same colour goes in twice: as vertex colour here and as the constant colour in SetStage,
    // because the stage operations take it from different sources.
    glColor4ub(static_cast<GLubyte>(q.color >> 16), static_cast<GLubyte>(q.color >> 8), static_cast<GLubyte>(q.color),
               static_cast<GLubyte>(q.color >> 24));
    // The source rectangle is turned into fractions of the texture: sx = 32 and sw = 32 in a width
    // of 128 give 0.25 to 0.5. The white texel keeps the full range, as its quad's source fields
    // have no meaning for it.
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (textured) {
      u0 = static_cast<double>(q.sx) / s->w;
      u1 = static_cast<double>(q.sx + q.sw) / s->w;
      v0 = static_cast<double>(q.sy) / s->h;
      v1 = static_cast<double>(q.sy + q.sh) / s->h;
    }
    glBegin(GL_QUADS);
    glTexCoord2d(u0, v0); glVertex2i(q.x, q.y);
    glTexCoord2d(u1, v0); glVertex2i(q.x + q.w, q.y);
    glTexCoord2d(u1, v1); glVertex2i(q.x + q.w, q.y + q.h);
    glTexCoord2d(u0, v1); glVertex2i(q.x, q.y + q.h);
    glEnd();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  bool PresentTarget(int target) override {
    // Remembered so that LastFrame can read the game's picture back later, for the background of a
    // dialog.
    m_lastTarget = target;
    return ShowTexture(target);
  }

  // Shows a texture over the whole window (the game's frame or a dialog's picture).
  bool ShowTexture(int target) {
    cTex* t = Get(target);
    // With nothing to show, the call still counts as done.
    if (!t || !Current()) return true;
    int ww = 0, wh = 0;
    // The size in pixels, which on high-density displays can be larger than the window size used
    // for the mouse.
    SDL_GL_GetDrawableSize(m_win, &ww, &wh);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, ww, wh);
    glClearColor(0, 0, 0, 1);
    // Paints the bars, since the quad covers only the fitted area.
    glClear(GL_COLOR_BUFFER_BIT);
    const cFit f = FitFrame(t->w, t->h, ww, wh);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, ww, wh, 0, -1, 1);  // y down: the texture's first row at the top
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The frame's own alpha must not mix it with the black behind. Blending is switched on again
    // below because Begin enables it only once and Draw relies on it.
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, t->tex);
    // Shows the texels unchanged. The mode stays set afterwards, which is fine for Draw because
    // SetStage sets its own mode for each quad.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0); glVertex2i(f.x, f.y);
    glTexCoord2d(1, 0); glVertex2i(f.x + f.w, f.y);
    glTexCoord2d(1, 1); glVertex2i(f.x + f.w, f.y + f.h);
    glTexCoord2d(0, 1); glVertex2i(f.x, f.y + f.h);
    glEnd();
    glEnable(GL_BLEND);
    SDL_GL_SwapWindow(m_win);
    return true;
  }

  void PresentFrame(const uint32_t* xrgb, int w, int h) override {
    // While GL is in use the window surface must be left alone: SDL does not allow both on one
    // window.
    if (!m_win || m_accel) return;
    // Copied because the pixels belong to the caller, and LastFrame may want them after this call
    // has returned.
    m_lastFrame.assign(xrgb, xrgb + static_cast<size_t>(w) * static_cast<size_t>(h));
    m_lastW = w;
    m_lastH = h;
    ShowFrame(xrgb, w, h);
  }

  void ShowFrame(const uint32_t* xrgb, int w, int h) {
    // Asked for at each frame, because SDL makes the old surface invalid when the window changes
    // size.
    SDL_Surface* ws = SDL_GetWindowSurface(m_win);
    if (!ws) return;
    // Wraps the caller's pixels without copying them, w * 4 bytes per row. They are only read,
    // which is what makes the const_cast acceptable.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(xrgb), w, h, 32, w * 4,
                                                          SDL_PIXELFORMAT_XRGB8888);
    if (!src) return;
    const cFit f = FitFrame(w, h, ws->w, ws->h);
    SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
    SDL_Rect dst{f.x, f.y, f.w, f.h};
    // At the original size a plain copy does; scaling is needed only when the fitted size differs.
    if (f.w == w && f.h == h)
      SDL_BlitSurface(src, nullptr, ws, &dst);
    else
      SDL_BlitScaled(src, nullptr, ws, &dst);
    // Frees the wrapper only, the pixels stay with the caller.
    SDL_FreeSurface(src);
    SDL_UpdateWindowSurface(m_win);
  }

  // ---- the dialogs' use of the display from the main thread

  bool HasContext() const { return m_ctx != nullptr; }
  bool OwnedHere() const { return m_owner.load() == std::this_thread::get_id(); }

  // Takes the drawing context to this thread; the thread that holds it lets go
  // while it waits for the main thread (YieldIfAsked).
  bool Take(int timeoutMs) {
    // Without a context there is no thread to wait for: window surface frames can be shown
    // straight away.
    if (!m_ctx) return true;
    if (OwnedHere()) return true;
    // The flag is read by the holder in YieldIfAsked. This side checks every millisecond until the
    // owner is empty, which ends the wait at once if nobody held the context.
    m_bYieldAsked = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_owner.load() != std::thread::id() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_bYieldAsked = false;
    // The holder did not let go in time; its context is not pulled away from it.
    if (m_owner.load() != std::thread::id()) return false;
    return Current();
  }

  void YieldIfAsked() {
    // Has an effect only on the thread that holds the context, and only while Take is waiting.
    if (m_bYieldAsked && m_ctx && OwnedHere()) {
      // The context is released before the owner is cleared. In the other order Take could try to
      // make it current while it still belonged to this thread.
      SDL_GL_MakeCurrent(m_win, nullptr);
      m_owner = std::thread::id();
    }
  }

  bool LastFrame(std::vector<uint32_t>& out, int& w, int& h) {
    // With GL the last target is read back from the driver, which needs the context on this
    // thread; otherwise the copy kept by PresentFrame is returned. False means that there is no
    // frame yet or that it cannot be reached.
    if (m_accel) {
      cTex* t = Get(m_lastTarget);
      if (!t || !Current()) return false;
      out.resize(static_cast<size_t>(t->w) * static_cast<size_t>(t->h));
      ReadBack(m_lastTarget, out.data());
      w = t->w;
      h = t->h;
      return true;
    }
    if (m_lastFrame.empty()) return false;
    out = m_lastFrame;
    w = m_lastW;
    h = m_lastH;
    return true;
  }

  void ShowOverlay(const uint32_t* xrgb, int w, int h) {
    if (!m_accel) {
      ShowFrame(xrgb, w, h);
      return;
    }
    if (!Current()) return;
    cTex* t = Get(m_overlay);
    // The overlay texture is kept between calls and made anew only when the size changes, since a
    // dialog redraws many times at one size.
    if (!t || t->w != w || t->h != h) {
      if (m_overlay) DestroyTexture(m_overlay);
      m_overlay = CreateTexture(w, h, false);
    }
    if (!m_overlay) return;
    std::vector<uint32_t> argb(xrgb, xrgb + static_cast<size_t>(w) * static_cast<size_t>(h));
    // The top byte of these pixels carries no alpha, so it is set to opaque.
    for (uint32_t& v : argb) v |= 0xFF000000u;
    Upload(m_overlay, argb.data());
    // Not PresentTarget, which would make the dialog's picture count as the game's last frame.
    ShowTexture(m_overlay);
  }

  int MaxTextureSize() override { return m_maxTex; }
  bool NeedPow2() override { return false; }
  bool NeedSquare() override { return false; }
  const char* Name() override { return m_accel ? "opengl" : "window surface"; }

 private:
  // tex 0 marks a free slot; fbo is non-zero only for render targets.
  struct cTex {
    GLuint tex = 0, fbo = 0;
    int w = 0, h = 0;
    bool rt = false;
  };

  // The pointer leads into m_tex and is good only until CreateTexture adds an entry, which may
  // move the list.
  cTex* Get(int id) {
    if (id <= 0 || static_cast<size_t>(id) >= m_tex.size() || !m_tex[static_cast<size_t>(id)].tex) return nullptr;
    return &m_tex[static_cast<size_t>(id)];
  }

  // Makes the context current on a thread that takes over the drawing.
  bool Current() {
    if (!m_ctx) return false;
    const auto self = std::this_thread::get_id();
    // The usual case, one thread drawing all the time, costs only this comparison.
    if (m_owner == self) return true;
    // A context still current on another thread cannot be taken, so the holder has to let go first
    // through Detach or YieldIfAsked.
    if (SDL_GL_MakeCurrent(m_win, m_ctx) != 0) return false;
    m_owner = self;
    return true;
  }

  void DropContext() {
    if (!m_ctx) return;
    // GL objects can be deleted by name only with the context current. If it cannot be had here,
    // they are left to the deletion of the context.
    if (Current()) {
      for (cTex& t : m_tex) {
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.tex) glDeleteTextures(1, &t.tex);
      }
    }
    m_tex.assign(1, cTex{});
    SDL_GL_MakeCurrent(m_win, nullptr);
    SDL_GL_DeleteContext(m_ctx);
    m_ctx = nullptr;
    m_owner = std::thread::id();
    // From now on PresentFrame and the overlay use the window surface.
    m_accel = false;
  }

  // The texture stage: colour and alpha operations of (texture, colour).
  void SetStage(int colorOp, int alphaOp, uint32_t color) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    GLenum rgb = GL_MODULATE;
    GLint a0 = GL_TEXTURE, a1 = GL_PRIMARY_COLOR, a2 = GL_CONSTANT;
    // Operations without a case multiply texture and colour. 7 adds the two and 10 subtracts the
    // colour from the texture. 14 mixes texture and constant colour by the constant's alpha: 255
    // gives the texture alone, 0 the colour alone.
    switch (colorOp) {
      case 1: case 2: rgb = GL_REPLACE; a0 = GL_TEXTURE; break;
      case 3: rgb = GL_REPLACE; a0 = GL_PRIMARY_COLOR; break;
      case 7: rgb = GL_ADD; break;
      case 10: rgb = GL_SUBTRACT; break;
      case 14: rgb = GL_INTERPOLATE; a1 = GL_CONSTANT; a2 = GL_CONSTANT; break;
      default: break;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(rgb));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, a0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, a1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, a2);
    // The third argument is read as alpha, since only the interpolation uses it, as its weight.
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    GLenum alpha = GL_REPLACE;
    GLint b0 = GL_TEXTURE;
    // Alpha is chosen apart from the colour: 1 and 3 take it from the quad's colour, 4 multiplies
    // both, and the rest take the texture's alpha.
    switch (alphaOp) {
      case 1: case 3: b0 = GL_PRIMARY_COLOR; break;
      case 4: alpha = GL_MODULATE; break;
      default: break;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, static_cast<GLint>(alpha));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, b0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    const GLfloat c[4] = {((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                          (color >> 24) / 255.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  }

  SDL_Window* m_win = nullptr;
  SDL_GLContext m_ctx = nullptr;
  // Atomic because Take watches it from one thread while the holder clears it on another. The same
  // holds for the flag below.
  std::atomic<std::thread::id> m_owner;
  std::atomic<bool> m_bYieldAsked{false};
  int m_lastTarget = 0, m_overlay = 0;
  std::vector<uint32_t> m_lastFrame;
  int m_lastW = 0, m_lastH = 0;
  std::vector<cTex> m_tex{1};
  int m_white = 0;
  GLint m_maxTex = 4096;
  bool m_accel = false;
};

cSdlDevice* g_pDevice = nullptr;

}  // namespace

// True without a device as well, since there is then nothing that could be held by another thread.
bool GfxPlatformTakeDisplay(int timeoutMs) { return !g_pDevice || g_pDevice->Take(timeoutMs); }

void GfxPlatformReleaseDisplay() {
  if (g_pDevice) g_pDevice->Detach();
}

bool GfxPlatformOwnsDisplay() { return g_pDevice && g_pDevice->OwnedHere(); }

void GfxPlatformYieldIfAsked() {
  if (g_pDevice) g_pDevice->YieldIfAsked();
}

bool GfxPlatformLastFrame(std::vector<uint32_t>& xrgb, int& w, int& h) {
  if (!g_pDevice || !g_pDevice->LastFrame(xrgb, w, h)) return false;
  // Clears the alpha byte, so pixels from GL and from the window surface arrive alike as
  // 0x00RRGGBB.
  for (uint32_t& v : xrgb) v &= 0xFFFFFFu;
  return true;
}

void GfxPlatformPresentOverlay(const uint32_t* xrgb, int w, int h) {
  if (g_pDevice) g_pDevice->ShowOverlay(xrgb, w, h);
}

bool GfxPlatformWindowToFrame(SDL_Window* window, int wx, int wy, int fw, int fh, int* fx, int* fy) {
  int ww = 0, wh = 0;
  // The window size and not the drawable size, because SDL gives mouse positions in window units.
  // In a 1920x1080 window a 640x480 frame lies at (320, 60) with factor 2, so the point (960, 540)
  // becomes (320, 240).
  SDL_GetWindowSize(window, &ww, &wh);
  const cFit f = FitFrame(fw, fh, ww, wh);
  if (f.w <= 0 || f.h <= 0) return false;
  *fx = static_cast<int>((static_cast<int64_t>(wx - f.x) * fw) / f.w);
  *fy = static_cast<int>((static_cast<int64_t>(wy - f.y) * fh) / f.h);
  return true;
}

// The reverse of GfxPlatformWindowToFrame with the same fit: frame point (320, 240) goes back to
// (960, 540) in a 1920x1080 window. It also refuses an empty frame, because here the frame size is
// the divisor.
bool GfxPlatformFrameToWindow(SDL_Window* window, int fx, int fy, int fw, int fh, int* wx, int* wy) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  const cFit f = FitFrame(fw, fh, ww, wh);
  if (fw <= 0 || fh <= 0 || f.w <= 0 || f.h <= 0) return false;
  *wx = f.x + static_cast<int>((static_cast<int64_t>(fx) * f.w) / fw);
  *wy = f.y + static_cast<int>((static_cast<int64_t>(fy) * f.h) / fh);
  return true;
}

bool GfxInstallPlatform(SDL_Window* window) {
  // Removes an earlier device first, so there is at most one. This happens even when the new
  // window is null.
  GfxUninstallPlatform();
  if (!window) return false;
  g_pDevice = new cSdlDevice(window);
  GfxSetDevice(g_pDevice);
  return true;
}

void GfxUninstallPlatform() {
  if (!g_pDevice) return;
  // The engine lets go of the device before it is deleted, so it is not left with a pointer to
  // freed memory.
  GfxSetDevice(nullptr);
  delete g_pDevice;
  g_pDevice = nullptr;
}

// Finds out by making a context and deleting it again. SDL makes a new context current, so it is
// released first; afterwards the calling thread has no current context, whatever it had before.
bool GfxOpenGLAvailable(SDL_Window* window) {
  if (!window) return false;
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  if (!ctx) return false;
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(ctx);
  return true;
}

}  // namespace k4
