// The NanoVG GL3 renderer, on the GL 3.3 core entry points of the vendor-neutral GL library.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

// The surface clips a frame to the part of the kept image that changed with the GL scissor, set
// before the frame is flushed. The renderer switches the scissor test off at the start of every
// flush; here it leaves that state to the surface and changes every other one as it means to.
static inline void nvgglDisableKeepingScissor(GLenum cap) {
    if (cap != GL_SCISSOR_TEST) glDisable(cap);
}
#define glDisable nvgglDisableKeepingScissor

#include "nanovg.h"
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"
