#pragma once
// What the NanoVG GL3 renderer of this layer adds to NanoVG's: one program per kind of paint
// beside NanoVG's own (see NanoVGGL3.cpp).

struct NVGcontext;

/// The kinds of paint (bit k for kind k: gradient or colour, image, stencil, text, solid colour)
/// that have no program of their own in the context and are drawn with NanoVG's own program, at
/// about twice the cost on a software renderer: 0 when every one was built. A program is missing
/// when the rewrite of NanoVG's shader text no longer fits the NanoVG it is built against. All
/// bits for a context that was not made by this renderer. The context's thread.
unsigned nvgglMissingKindPrograms(NVGcontext* ctx);
