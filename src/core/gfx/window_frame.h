// The window frame behind menus and lists: the window picture ("bmp\Window.bmp",
// numbered surface 45) copied over the inside and a one-pixel border around it.
#pragma once
#include "gfx/surface.h"

namespace k4 {

// Frame with its outer top-left at (x, y) and outer size w × h. The opacity
// (0-255) is used where the back end can blend (accelerated); the software back
// end draws the frame opaque. The style selects the border colour (0 dark, 1 light).
void DrawWindowFrame(DDSURFACEDATA* dst, int x, int y, int w, int h, int style, int opacity);

}  // namespace k4
