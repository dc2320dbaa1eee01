// The NanoVG GL3 renderer, on the GL 3.3 core entry points of the vendor-neutral GL library.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "framework/graphics/NanoVGGL3.h"

#include <mutex>
#include <string>
#include <vector>

// The surface clips a frame to the part of the kept image that changed with the GL scissor, set
// before the frame is flushed. The renderer switches the scissor test off at the start of every
// flush; here it leaves that state to the surface and changes every other one as it means to.
static inline void nvgglDisableKeepingScissor(GLenum cap) {
    if (cap != GL_SCISSOR_TEST) glDisable(cap);
}
#define glDisable nvgglDisableKeepingScissor

// The renderer's one fragment program picks what it draws (a gradient or colour, an image, the
// stencil, text) with a uniform at run time. A software renderer runs every branch of that for
// every pixel, the texture lookups included. So the context also gets one program per kind, the
// same source with the kind fixed, and every pass runs the program of its kind: the same pixels for
// far less work. These programs also leave out the scissor (which the surface never sets through
// NanoVG: it clips with the GL scissor); a pass with one keeps the renderer's program. The
// renderer's own calls are routed through here for that: binding a pass's uniforms picks the
// program.
static void nvgglUseProgram(GLuint program);
static void nvgglBindPassUniforms(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size);
#define glUseProgram nvgglUseProgram
#define glBindBufferRange nvgglBindPassUniforms
#define nvgCreateGL3 nvgglCreateGL3OneProgram

#include "nanovg.h"
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"

#undef nvgCreateGL3
#undef glBindBufferRange
#undef glUseProgram

namespace {

// The renderer's shader types (gradient or colour, image, stencil, text), and a fifth: a solid
// colour, a gradient whose two colours are one (the mix of a colour with itself is that colour,
// so the gradient's distance need not be worked out).
constexpr int kKinds = 5;
constexpr int kSolidKind = 4;

/// The programs of one context, one per kind (0 where one did not build: that kind keeps the
/// renderer's own program).
struct KindPrograms {
    GLNVGcontext* gl = nullptr;
    GLuint program[kKinds] = {};
    GLint viewSize[kKinds] = {-1, -1, -1, -1, -1};
    unsigned viewSetAt[kKinds] = {};  // the flush that last gave the program the view size
    unsigned flushes = 0;
};

std::mutex gContextsLock;
std::vector<KindPrograms*> gContexts;  // every context made here, until it is deleted

// The flush now running on this thread, and the program it has bound.
thread_local KindPrograms* gFlushing = nullptr;
thread_local GLuint gBound = 0;

/// The renderer's own flush and delete, the same for every context; taken from the first one made.
struct Renderer {
    void (*flush)(void*) = nullptr;
    void (*remove)(void*) = nullptr;
};
const Renderer& TheRenderer(const NVGparams* first = nullptr) {
    static const Renderer renderer = first ? Renderer{first->renderFlush, first->renderDelete} : Renderer{};
    return renderer;
}

std::string ShaderSource(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 1) return {};
    std::string source(static_cast<std::size_t>(length), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    source.resize(static_cast<std::size_t>(length - 1));
    return source;
}

GLuint Compile(GLenum stage, const std::string& source) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

/// The renderer's program again with its kind fixed at kind; 0 when it does not build.
GLuint KindProgram(const GLNVGshader& generic, GLuint vertex, int kind) {
    std::string source = ShaderSource(generic.frag);
    const std::size_t main = source.find("void main(void)");
    if (main == std::string::npos) return 0;
    // Without a scissor the mask is 1 everywhere.
    std::string fixed = "#define scissorMask(p) 1.0\n";
    if (kind == kSolidKind)
        fixed += "#define type 0\n#define mix(a, b, d) (a)\n";
    else
        fixed += "#define type " + std::to_string(kind) + "\n";
    source.insert(main, fixed);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, source);
    if (fragment == 0) return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "vertex");
    glBindAttribLocation(program, 1, "tcoord");
    glLinkProgram(program);
    glDeleteShader(fragment);  // freed with the program
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    const GLuint block = glGetUniformBlockIndex(program, "frag");
    if (ok != GL_TRUE || block == GL_INVALID_INDEX) {
        glDeleteProgram(program);
        return 0;
    }
    glUniformBlockBinding(program, block, GLNVG_FRAG_BINDING);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    glUseProgram(0);
    return program;
}

void FlushByKind(void* uptr) {
    {
        const std::lock_guard<std::mutex> lock(gContextsLock);
        for (KindPrograms* k : gContexts)
            if (k->gl == uptr) gFlushing = k;
    }
    if (gFlushing) ++gFlushing->flushes;
    TheRenderer().flush(uptr);
    gFlushing = nullptr;
    gBound = 0;
}

void DeleteByKind(void* uptr) {
    KindPrograms* mine = nullptr;
    {
        const std::lock_guard<std::mutex> lock(gContextsLock);
        for (auto it = gContexts.begin(); it != gContexts.end(); ++it) {
            if ((*it)->gl == uptr) {
                mine = *it;
                gContexts.erase(it);
                break;
            }
        }
    }
    if (mine)
        for (const GLuint p : mine->program)
            if (p != 0) glDeleteProgram(p);
    delete mine;
    TheRenderer().remove(uptr);
}

}  // namespace

static void nvgglUseProgram(GLuint program) {
    gBound = program;
    glUseProgram(program);
}

static void nvgglBindPassUniforms(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
    glBindBufferRange(target, index, buffer, offset, size);
    KindPrograms* k = gFlushing;
    if (k == nullptr || gBound == 0) return;
    const auto* frag = reinterpret_cast<const GLNVGfragUniforms*>(&k->gl->uniforms[offset]);
    const bool solid = frag->type == 0 && frag->innerCol.r == frag->outerCol.r &&
                       frag->innerCol.g == frag->outerCol.g && frag->innerCol.b == frag->outerCol.b &&
                       frag->innerCol.a == frag->outerCol.a;
    const int kind = solid ? kSolidKind : frag->type;
    // NanoVG's uniforms for no scissor: a zero transform, extent and scale 1.
    bool unclipped = frag->scissorExt[0] == 1.f && frag->scissorExt[1] == 1.f && frag->scissorScale[0] == 1.f &&
                     frag->scissorScale[1] == 1.f;
    for (const float m : frag->scissorMat) unclipped = unclipped && m == 0.f;
    const GLuint want =
        unclipped && kind >= 0 && kind < kKinds && k->program[kind] != 0 ? k->program[kind] : k->gl->shader.prog;
    if (want != gBound) {
        gBound = want;
        glUseProgram(want);
    }
    if (want != k->gl->shader.prog && k->viewSetAt[kind] != k->flushes) {
        glUniform2fv(k->viewSize[kind], 1, k->gl->view);
        k->viewSetAt[kind] = k->flushes;
    }
}

extern "C" NVGcontext* nvgCreateGL3(int flags) {
    NVGcontext* ctx = nvgglCreateGL3OneProgram(flags);
    if (ctx == nullptr) return nullptr;
    NVGparams* params = nvgInternalParams(ctx);
    auto* k = new KindPrograms;
    k->gl = static_cast<GLNVGcontext*>(params->userPtr);
    for (int kind = 0; kind < kKinds; ++kind) {
        k->program[kind] = KindProgram(k->gl->shader, k->gl->shader.vert, kind);
        if (k->program[kind] != 0) k->viewSize[kind] = glGetUniformLocation(k->program[kind], "viewSize");
    }
    TheRenderer(params);
    params->renderFlush = FlushByKind;
    params->renderDelete = DeleteByKind;
    const std::lock_guard<std::mutex> lock(gContextsLock);
    gContexts.push_back(k);
    return ctx;
}

unsigned nvgglMissingKindPrograms(NVGcontext* ctx) {
    constexpr unsigned kAll = (1u << kKinds) - 1u;
    if (ctx == nullptr) return kAll;
    const void* gl = nvgInternalParams(ctx)->userPtr;
    const std::lock_guard<std::mutex> lock(gContextsLock);
    for (const KindPrograms* k : gContexts) {
        if (k->gl != gl) continue;
        unsigned missing = 0;
        for (int kind = 0; kind < kKinds; ++kind)
            if (k->program[kind] == 0) missing |= 1u << kind;
        return missing;
    }
    return kAll;
}
