/*
 * Keeps textures as plain pixel arrays and composes quads onto them on the CPU. CreateTexture
 * hands out an index into aTex as the handle, and the calls that take a handle draw or copy
 * nothing when it is out of range. Draw picks a texel for a destination pixel, passes it through
 * StageColor with the quad's colour, then through BlendOver onto the pixel already there.
 * Presenting copies a texture or a caller's frame into aShown together with its size.
 */
#include "gfx/device.h"

#include <algorithm>

namespace k4 {

namespace {
// The 127 rounds to nearest, so 255 leaves the other factor unchanged and 128 * 128 gives 16511 /
// 255 = 64.
inline uint32_t Mul8(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }
inline uint32_t Ch(uint32_t v, int s) { return (v >> s) & 255; }
// Rounds towards minus infinity where plain division truncates: -4 / 8 gives -1, not 0. Mirrored
// quads rely on it.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

uint32_t StageColor(uint32_t texel, bool textured, uint32_t color, int colorOp, int alphaOp) {
  const uint32_t t = textured ? texel : 0xFFFFFFFFu;
  uint32_t rgb[3];
  for (int c = 0; c < 3; ++c) {
    const int s = 16 - 8 * c;
    const uint32_t tv = Ch(t, s), cv = Ch(color, s);
    uint32_t v;
    switch (colorOp) {
      case 1: v = tv; break;  // no colour work: the texture as it is
      case 2: v = tv; break;
      case 3: v = cv; break;
      case 7: v = std::min<uint32_t>(tv + cv, 255); break;
      case 10: v = tv > cv ? tv - cv : 0; break;
      case 14: {
        const uint32_t a = color >> 24;
        v = (tv * a + cv * (255 - a) + 127) / 255;
        break;
      }
      default: v = Mul8(tv, cv); break;
    }
    rgb[c] = v;
  }
  // Alpha has its own operation. The default takes the texture's alpha, so an untextured quad
  // comes out opaque whatever alpha its colour has.
  const uint32_t ta = t >> 24, ca = color >> 24;
  uint32_t a;
  switch (alphaOp) {
    case 1: a = ca; break;
    case 3: a = ca; break;
    case 4: a = Mul8(ta, ca); break;
    default: a = ta; break;
  }
  return (a << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

uint32_t BlendOver(uint32_t src, uint32_t dst) {
  const uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const uint32_t sv = Ch(src, s), dv = Ch(dst, s);
    // Alpha is blended like the colours: 128 over 255 leaves 191.
    out |= ((sv * a + dv * (255 - a) + 127) / 255) << s;
  }
  return out;
}

bool cCpuDevice::Begin(int, int, bool) { return !bFailBegin; }
void cCpuDevice::End() {
  aTex.assign(1, cTex{});
}

int cCpuDevice::CreateTexture(int w, int h, bool renderTarget) {
  if (w <= 0 || h <= 0 || w > nMaxTexture * 2 || h > nMaxTexture * 2) return 0;
  cTex t;
  t.w = w;
  t.h = h;
  t.bRT = renderTarget;
  t.bLive = true;
  t.px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  // The search starts at 1 because 0 means failure. Freed slots are reused, so a handle kept after
  // DestroyTexture may later name another texture.
  for (size_t i = 1; i < aTex.size(); ++i) {
    if (!aTex[i].bLive) {
      aTex[i] = std::move(t);
      return static_cast<int>(i);
    }
  }
  aTex.push_back(std::move(t));
  return static_cast<int>(aTex.size() - 1);
}

void cCpuDevice::DestroyTexture(int tex) {
  if (tex > 0 && static_cast<size_t>(tex) < aTex.size()) aTex[static_cast<size_t>(tex)] = cTex{};
}

void cCpuDevice::Upload(int tex, const uint32_t* argb) {
  if (tex <= 0 || static_cast<size_t>(tex) >= aTex.size() || !aTex[static_cast<size_t>(tex)].bLive) return;
  cTex& t = aTex[static_cast<size_t>(tex)];
  std::copy(argb, argb + t.px.size(), t.px.begin());
}

void cCpuDevice::ReadBack(int tex, uint32_t* argb) {
  if (tex <= 0 || static_cast<size_t>(tex) >= aTex.size() || !aTex[static_cast<size_t>(tex)].bLive) return;
  const cTex& t = aTex[static_cast<size_t>(tex)];
  std::copy(t.px.begin(), t.px.end(), argb);
}

void cCpuDevice::Clear(int target, int x, int y, int w, int h, uint32_t argb) {
  if (target <= 0 || static_cast<size_t>(target) >= aTex.size()) return;
  cTex& t = aTex[static_cast<size_t>(target)];
  const int x0 = std::max(x, 0), y0 = std::max(y, 0), x1 = std::min(x + w, t.w), y1 = std::min(y + h, t.h);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) t.px[static_cast<size_t>(j) * static_cast<size_t>(t.w) + static_cast<size_t>(i)] = argb;
}

void cCpuDevice::Draw(int target, const cQuad& q) {
  if (target <= 0 || static_cast<size_t>(target) >= aTex.size() || q.w <= 0 || q.h <= 0) return;
  cTex& d = aTex[static_cast<size_t>(target)];
  const cTex* s = nullptr;
  if (q.tex > 0 && static_cast<size_t>(q.tex) < aTex.size() && aTex[static_cast<size_t>(q.tex)].bLive)
    s = &aTex[static_cast<size_t>(q.tex)];
  const int x0 = std::max(q.x, 0), y0 = std::max(q.y, 0);
  const int x1 = std::min(q.x + q.w, d.w), y1 = std::min(q.y + q.h, d.h);
  for (int j = y0; j < y1; ++j) {
    int ty = 0;
    if (s) {
      // Samples at the pixel centre, (j + 0.5) * sh / h, doubled to stay in integers. With sy = 4,
      // sh = -4, h = 4, row 0 gives 4 - 1 = 3 and row 3 gives 4 - 4 = 0, the mirrored order.
      ty = static_cast<int>(q.sy + FloorDiv((2LL * (j - q.y) + 1) * q.sh, 2LL * q.h));
      // Wraps coordinates outside the texture. The second remainder handles negatives: -1 in a
      // height of 8 becomes 7.
      ty = static_cast<int>(((ty % s->h) + s->h) % s->h);
    }
    uint32_t* row = &d.px[static_cast<size_t>(j) * static_cast<size_t>(d.w)];
    for (int i = x0; i < x1; ++i) {
      uint32_t texel = 0xFFFFFFFFu;
      if (s) {
        int tx = static_cast<int>(q.sx + FloorDiv((2LL * (i - q.x) + 1) * q.sw, 2LL * q.w));
        tx = ((tx % s->w) + s->w) % s->w;
        texel = s->px[static_cast<size_t>(ty) * static_cast<size_t>(s->w) + static_cast<size_t>(tx)];
      }
      row[i] = BlendOver(StageColor(texel, s != nullptr, q.color, q.colorOp, q.alphaOp), row[i]);
    }
  }
}

bool cCpuDevice::PresentTarget(int target) {
  if (bLost) return false;
  if (target <= 0 || static_cast<size_t>(target) >= aTex.size()) return true;
  const cTex& t = aTex[static_cast<size_t>(target)];
  nShownW = t.w;
  nShownH = t.h;
  aShown.resize(t.px.size());
  for (size_t i = 0; i < t.px.size(); ++i) aShown[i] = t.px[i] & 0xFFFFFFu;
  return true;
}

void cCpuDevice::PresentFrame(const uint32_t* xrgb, int w, int h) {
  nShownW = w;
  nShownH = h;
  aShown.assign(xrgb, xrgb + static_cast<size_t>(w) * static_cast<size_t>(h));
}

bool cCpuDevice::Reset() {
  if (!bCanReset) return false;
  bLost = false;
  return true;
}

}  // namespace k4
