/*
 * Draws a window as a one-pixel border around an inside of w - 2 by h - 2 pixels. The state of
 * surface 45, the back end and the opacity decide between a plain panel, a blended copy and an
 * opaque box.
 */
#include "gfx/window_frame.h"

#include "gfx/surface_table.h"
#include "gfx/dd.h"
#include "gfx/font.h"

namespace k4 {

void DrawWindowFrame(DDSURFACEDATA* dst, int x, int y, int w, int h, int style, int opacity) {
  if (!dst || w < 3 || h < 3) return;
  DDSURFACEDATA* box = &g_aSurface[45];
  const uint32_t border = style == 1 ? 255u : 240u;
  if (box->nWidth <= 0 || box->nHeight <= 0) {
    // No window picture: a plain panel.
    DDBltColor(dst, x, y, w, h, border);
    DDBltColor(dst, x + 1, y + 1, w - 2, h - 2, 16);
    return;
  }
  if (DDInfo().bAccelerated && opacity < 255) {
    // The opacity becomes the top byte above white: 128 gives 0x80FFFFFF.
    DDBltFastState(dst, x + 1, y + 1, w - 2, h - 2, box, 0, 0, 0, (static_cast<uint32_t>(opacity) << 24) | 0xFFFFFFu, 4);
    DDBeginFillBatch();
    DDBltColor(dst, x, y, w, 1, border);
    DDBltColor(dst, x, y + h - 1, w, 1, border);
    // The sides leave out the first and last row, which the horizontal lines already cover.
    DDBltColor(dst, x, y + 1, 1, h - 2, border);
    DDBltColor(dst, x + w - 1, y + 1, 1, h - 2, border);
    DDFlushFillBatch();
    return;
  }
  DDDrawBox(dst, x + 1, y + 1, w - 2, h - 2, box, 1, border);
}

}  // namespace k4
