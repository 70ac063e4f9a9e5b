// An OpenGL context without a window or an X server: Mesa's surfaceless EGL
// platform with a pbuffer surface of the picture's size.
#pragma once

#include <string>

namespace headless {

class OffscreenContext {
public:
    OffscreenContext() = default;
    // Releases the context and the surface; the display stays initialised
    // for the rest of the process.
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Opens the surfaceless display, creates a desktop OpenGL context with a
    // pbuffer of `width` × `height` pixels (multisampled when the driver
    // offers it) and makes it current on this thread. False with `error`
    // when there is no display, no fitting configuration, or a size below one
    // pixel; nothing stays open then.
    bool create(int width, int height, std::string& error);

    bool isCurrent() const { return context_ != nullptr; }

private:
    void release();

    void* display_ = nullptr; // EGLDisplay
    void* surface_ = nullptr; // EGLSurface
    void* context_ = nullptr; // EGLContext
};

} // namespace headless
