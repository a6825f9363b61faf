// The display under the graphics engine. The engine composes frames itself (the
// software back end) or through textured quads on a device (the accelerated back
// end); this is all it needs from the platform. cCpuDevice does everything on the
// CPU: it runs the engine without any platform (tests, headless runs, tools) and
// is the reference the platform's device is checked against.
#pragma once
#include <cstdint>
#include <vector>

namespace k4 {

// One axis-aligned textured (or untextured) quad. The source rectangle may have a
// negative width or height, which mirrors that axis: it then runs from sx (or sy)
// towards lower coordinates. Point sampling at pixel centres.
struct cQuad {
  int x = 0, y = 0, w = 0, h = 0;      // destination
  int tex = 0;                         // 0: no texture (the colour alone)
  int sx = 0, sy = 0, sw = 0, sh = 0;  // source rectangle in texels
  uint32_t color = 0xFFFFFFFF;         // modulation colour, ARGB
  int colorOp = 4, alphaOp = 2;        // texture stage operations (codes as in the draw state)
};

class cDisplayDevice {
 public:
  virtual ~cDisplayDevice() = default;
  // Accelerated use: prepares drawing at w × h; false when it cannot.
  virtual bool Begin(int w, int h, bool vsync) = 0;
  virtual void End() = 0;
  // Textures hold A8R8G8B8. Render targets can be drawn onto. 0 = failure.
  virtual int CreateTexture(int w, int h, bool renderTarget) = 0;
  virtual void DestroyTexture(int tex) = 0;
  virtual void Upload(int tex, const uint32_t* argb) = 0;   // whole texture, rows top first
  virtual void ReadBack(int tex, uint32_t* argb) = 0;       // whole texture
  virtual void Clear(int target, int x, int y, int w, int h, uint32_t argb) = 0;  // exact, no blending
  virtual void Draw(int target, const cQuad& q) = 0;        // blended src-alpha / inverse src-alpha
  // Shows render target `target` (the back buffer); false when the device is lost.
  virtual bool PresentTarget(int target) = 0;
  // Shows a frame composed on the CPU (0x00RRGGBB, w × h).
  virtual void PresentFrame(const uint32_t* xrgb, int w, int h) = 0;
  virtual bool IsLost() { return false; }
  virtual bool CanReset() { return true; }
  virtual bool Reset() { return true; }
  virtual int MaxTextureSize() { return 8192; }
  virtual bool NeedPow2() { return true; }
  virtual bool NeedSquare() { return false; }
  virtual const char* Name() = 0;
  // Lets another thread draw from now on (the drawing context is released on this one).
  virtual void Detach() {}
};

// The texture stage arithmetic shared by every device: the colour of one texel
// after the stage, before blending.
uint32_t StageColor(uint32_t texel, bool textured, uint32_t color, int colorOp, int alphaOp);
// src over dst with source alpha.
uint32_t BlendOver(uint32_t src, uint32_t dst);

class cCpuDevice : public cDisplayDevice {
 public:
  bool Begin(int w, int h, bool vsync) override;
  void End() override;
  int CreateTexture(int w, int h, bool renderTarget) override;
  void DestroyTexture(int tex) override;
  void Upload(int tex, const uint32_t* argb) override;
  void ReadBack(int tex, uint32_t* argb) override;
  void Clear(int target, int x, int y, int w, int h, uint32_t argb) override;
  void Draw(int target, const cQuad& q) override;
  bool PresentTarget(int target) override;
  void PresentFrame(const uint32_t* xrgb, int w, int h) override;
  bool IsLost() override { return bLost; }
  bool CanReset() override { return bCanReset; }
  bool Reset() override;
  int MaxTextureSize() override { return nMaxTexture; }
  bool NeedPow2() override { return bPow2; }
  bool NeedSquare() override { return bSquare; }
  const char* Name() override { return "cpu"; }

  struct cTex {
    int w = 0, h = 0;
    bool bRT = false, bLive = false;
    std::vector<uint32_t> px;
  };
  std::vector<cTex> aTex{1};  // index 0 unused
  std::vector<uint32_t> aShown;  // the last presented frame, 0x00RRGGBB
  int nShownW = 0, nShownH = 0;
  // Test knobs.
  bool bLost = false, bCanReset = true;
  bool bPow2 = true, bSquare = false;
  int nMaxTexture = 4096;
  bool bFailBegin = false;
};

}  // namespace k4
