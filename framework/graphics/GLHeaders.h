#pragma once
// GL 3.3 core entry points from the vendor-neutral GL library, and NanoVG's GL3 renderer.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <nanovg.h>
#define NANOVG_GL3 1
#include <nanovg_gl.h>
