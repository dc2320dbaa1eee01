// The NanoVG GL3 renderer, on the GL 3.3 core entry points of the vendor-neutral GL library.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "nanovg.h"
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"
