#include "apps/headless/snapshot/OffscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace headless {
namespace {

// The surfaceless display, or EGL_NO_DISPLAY when the EGL in use has no
// such platform (no Mesa, or no EGL vendor at all).
EGLDisplay surfacelessDisplay()
{
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// A pbuffer configuration for desktop OpenGL with 8-bit colour and a depth
// buffer, with `samples` samples per pixel (0: not multisampled).
bool chooseConfig(EGLDisplay display, EGLint samples, EGLConfig& config)
{
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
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
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_SAMPLE_BUFFERS,
                                 samples > 0 ? 1 : 0,
                                 EGL_SAMPLES,
                                 samples,
                                 EGL_NONE};
    EGLint found = 0;
    return eglChooseConfig(display, attributes, &config, 1, &found) == EGL_TRUE && found > 0;
}

std::string eglFailure(const char* what)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

} // namespace

OffscreenContext::~OffscreenContext() { release(); }

void OffscreenContext::release()
{
    if (!display_) return;
    const EGLDisplay display = static_cast<EGLDisplay>(display_);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display, static_cast<EGLContext>(context_));
    if (surface_) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
    // The display stays initialised until the process ends: it is one per
    // process, a later context takes it up again, and Mesa unloads its
    // driver on eglTerminate, leaving what the driver had allocated behind
    // as leaks.
    display_ = surface_ = context_ = nullptr;
}

bool OffscreenContext::create(int width, int height, std::string& error)
{
    release();
    if (width < 1 || height < 1) {
        error = "the picture needs at least one pixel";
        return false;
    }
    const EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        error = "no surfaceless EGL display (Mesa's EGL, package libegl-mesa0, is needed)";
        return false;
    }
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        error = "no EGL display: " + eglFailure("eglInitialize");
        return false;
    }
    display_ = display;
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        error = "the EGL display offers no desktop OpenGL: " + eglFailure("eglBindAPI");
        release();
        return false;
    }
    constexpr EGLint kSmoothSamples = 4; // per pixel, for lines without stair steps
    EGLConfig config = nullptr;
    if (!chooseConfig(display, kSmoothSamples, config) && !chooseConfig(display, 0, config)) {
        error = "the EGL display has no pbuffer configuration for OpenGL";
        release();
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface_ == EGL_NO_SURFACE) {
        surface_ = nullptr;
        error = eglFailure("eglCreatePbufferSurface");
        release();
        return false;
    }
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) {
        context_ = nullptr;
        error = eglFailure("eglCreateContext");
        release();
        return false;
    }
    if (eglMakeCurrent(display, static_cast<EGLSurface>(surface_), static_cast<EGLSurface>(surface_),
                       static_cast<EGLContext>(context_)) != EGL_TRUE) {
        error = eglFailure("eglMakeCurrent");
        release();
        return false;
    }
    return true;
}

} // namespace headless
