// Where the whole cube lands in the window: the box that every pixel a
// frame of either drawing touches lies in, from the slices' angles and the
// frame's view alone.  A frame's pixels outside its box are background.
#ifndef QUINDLE_RENDER_CUBE_BOX_H
#define QUINDLE_RENDER_CUBE_BOX_H

#include "render/view_geometry.h"

namespace view_geometry {

// The window box (widened by BOX_MARGIN) of every small cube, stickers
// included, placed as both drawings place it: turned by the nine slice
// `angles` (rows, columns, sections) when `turned`, about any axes at once.
// False when a corner is not well in front of the eye.
bool cube_box(const WindowProjection& window, bool turned, const float angles[9], ScreenBox& out);

}  // namespace view_geometry

#endif
