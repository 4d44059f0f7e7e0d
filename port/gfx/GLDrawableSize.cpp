// Kept apart from the device: the GLX header brings in Xlib's macros.
#include "port/gfx/GLDrawableSize.h"

#include <epoxy/egl.h>
#include <epoxy/glx.h>

namespace port::gfx {

bool CurrentDrawableSize(int& width, int& height) {
  // SDL makes EGL contexts for the offscreen driver and Wayland, and GLX ones on X11.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint w = 0, h = 0;
    if (surface == EGL_NO_SURFACE || !eglQuerySurface(display, surface, EGL_WIDTH, &w) ||
        !eglQuerySurface(display, surface, EGL_HEIGHT, &h) || w <= 0 || h <= 0)
      return false;
    width = w;
    height = h;
    return true;
  }
  if (glXGetCurrentContext() != nullptr) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || drawable == 0) return false;
    unsigned w = 0, h = 0;
    glXQueryDrawable(display, drawable, GLX_WIDTH, &w);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &h);
    if (w == 0 || h == 0) return false;
    width = int(w);
    height = int(h);
    return true;
  }
  return false;
}

}  // namespace port::gfx
