/*
 * Makes a headless GL 3.3 core context on a surfaceless EGL display and draws into a framebuffer
 * object with colour and depth-stencil renderbuffers, while recording the platform calls that
 * tests inspect. On any failure the constructor leaves mContext null and sets mError. Every GL
 * entry point first calls MakeCurrent, which then returns false, so those calls do nothing. The
 * renderbuffers get storage only in SetFramebufferSize. BeginFrame binds the framebuffer and
 * EndFrame waits for drawing to finish.
 */
#include "framework/graphics/OffscreenPlatform.h"

#include "framework/graphics/GLHeaders.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace iplug::igraphics {

namespace {

/// The surfaceless display, initialised once for the process (EGL counts nothing per caller, so
/// terminating it would pull the display from under other surfaces).
EGLDisplay SurfacelessDisplay(std::string& error) {
    // The lambda runs once per process, on the first call. Its result, EGL_NO_DISPLAY included, is
    // reused, so a failed display is never retried.
    static EGLDisplay display = [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return EGL_NO_DISPLAY;
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
        return d;
    }();
    // Set on every failing call, so each platform built after a failure reports it.
    if (display == EGL_NO_DISPLAY) error = "no surfaceless EGL display";
    return display;
}

}  // namespace

// Its presence in mContext is what IsValid reports. The three GL names belong to this context.
struct OffscreenPlatform::Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depthStencil = 0;
};

// On any early return ctx is dropped, so mContext stays null.
OffscreenPlatform::OffscreenPlatform() {
    auto ctx = std::make_unique<Context>();
    ctx->display = SurfacelessDisplay(mError);
    if (ctx->display == EGL_NO_DISPLAY) return;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        mError = "EGL has no desktop GL";
        return;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A failed or empty choice leaves config null, which the next call turns into a config-less
    // context.
    if (!eglChooseConfig(ctx->display, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
    const EGLint contextAttribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // Without a matching config the context is made config-less (we never draw to an EGL surface).
    ctx->context = eglCreateContext(ctx->display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (ctx->context == EGL_NO_CONTEXT) {
        mError = "no GL 3.3 core context";
        return;
    }
    // The context is current with no surface, since drawing goes to the framebuffer object made
    // below. It is destroyed here because dropping ctx would not release it.
    if (!eglMakeCurrent(ctx->display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context)) {
        eglDestroyContext(ctx->display, ctx->context);
        mError = "cannot make the context current";
        return;
    }
    glGenFramebuffers(1, &ctx->framebuffer);
    glGenRenderbuffers(1, &ctx->colour);
    glGenRenderbuffers(1, &ctx->depthStencil);
    // Moved only at the end, so a valid platform always has its GL names.
    mContext = std::move(ctx);
}

OffscreenPlatform::~OffscreenPlatform() {
    if (!mContext) return;
    // The names can only be deleted while their context is current. Otherwise they go with the
    // context.
    if (MakeCurrent()) {
        glDeleteFramebuffers(1, &mContext->framebuffer);
        glDeleteRenderbuffers(1, &mContext->colour);
        glDeleteRenderbuffers(1, &mContext->depthStencil);
    }
    // Released first so the context is not left current on this thread when destroyed.
    eglMakeCurrent(mContext->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(mContext->display, mContext->context);
}

bool OffscreenPlatform::IsValid() const { return mContext != nullptr; }

bool OffscreenPlatform::MakeCurrent() {
    if (!mContext) return false;
    if (eglGetCurrentContext() == mContext->context) return true;
    return eglMakeCurrent(mContext->display, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext->context) == EGL_TRUE;
}

void OffscreenPlatform::SetFramebufferSize(int widthPixels, int heightPixels) {
    // Zero or negative sizes are ignored and keep the previous storage.
    if (widthPixels <= 0 || heightPixels <= 0 || !MakeCurrent()) return;
    // Repeating a size reallocates nothing: 800x600 twice allocates once.
    if (widthPixels == mWidth && heightPixels == mHeight) return;
    mWidth = widthPixels;
    mHeight = heightPixels;
    // Both renderbuffers get storage at the new size before being attached again, keeping colour
    // and depth-stencil the same size.
    glBindRenderbuffer(GL_RENDERBUFFER, mContext->colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, mWidth, mHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, mContext->depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, mWidth, mHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, mContext->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mContext->colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mContext->depthStencil);
    // The framebuffer stays bound; only the renderbuffer binding is reset.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

void OffscreenPlatform::BeginFrame() {
    if (!MakeCurrent()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, mContext->framebuffer);
}

void OffscreenPlatform::EndFrame() {
    // Blocks until drawing completes, so pixels read after EndFrame are whole.
    if (MakeCurrent()) glFinish();
}

void OffscreenPlatform::MessageBoxShown(const char* message, const char* title, EMsgBoxType) {
    mMessageBoxes.push_back({message ? message : "", title ? title : "", kNoResult});
}

void OffscreenPlatform::MessageBoxAnswered(EMsgBoxResult answer) {
    // Only the latest box takes the answer. With no box recorded, the answer is dropped.
    if (!mMessageBoxes.empty()) mMessageBoxes.back().answer = answer;
}

bool OffscreenPlatform::OpenURL(const char* url) {
    mURLs.emplace_back(url ? url : "");
    return true;
}

void OffscreenPlatform::SetSelectionText(ESelection selection, const std::string& utf8) {
    // The enum value indexes the two-slot array.
    mSelections[static_cast<std::size_t>(selection)] = utf8;
    ++mSelectionOffers;
}

const std::string& OffscreenPlatform::GetSelectionText(ESelection selection) const {
    return mSelections[static_cast<std::size_t>(selection)];
}

void OffscreenPlatform::RequestSelectionText(ESelection selection, std::function<void(std::string)> done) {
    if (!done) return;
    // While held, callbacks queue in call order and later read the text as it is at delivery.
    if (mHoldRequests) {
        mHeldRequests.emplace_back(selection, std::move(done));
        return;
    }
    done(GetSelectionText(selection));
}

void OffscreenPlatform::DeliverSelectionRequests() {
    // Moved out first, so a request made by a callback queues for a later delivery instead of
    // growing the vector being walked.
    auto held = std::move(mHeldRequests);
    mHeldRequests.clear();
    for (auto& [selection, done] : held) done(GetSelectionText(selection));
}

}  // namespace iplug::igraphics
