#pragma once
// The size of the current context's window surface as the window system holds it.

namespace port::gfx {

// SDL keeps a size of its own for a window, which a full-screen window that the display or its
// manager did not resize does not have; the GL binding asks the window system. False (and the
// sizes untouched) when no surface is current or the binding cannot say.
bool CurrentDrawableSize(int& width, int& height);

}  // namespace port::gfx
