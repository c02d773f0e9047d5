#include "playback/media_player_widget.h"

#include <mpv/render_gl.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace playback {

namespace {

void* get_proc_address(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

VideoSurface::VideoSurface(mpv_handle* mpv, QWidget* parent) : QOpenGLWidget(parent), mpv_(mpv) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

VideoSurface::~VideoSurface() {
    // QOpenGLWidget's own destructor destroys the context, after this surface has ceased to be one.
    disconnect(context_gone_);
    makeCurrent();
    free_render_context();
    doneCurrent();
}

void VideoSurface::initializeGL() {
    mpv_opengl_init_params gl_init{};
    gl_init.get_proc_address = &get_proc_address;
    char api_type[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, api_type},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl_init},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        // No video then: libmpv's vo=libmpv fails to start and the media plays without a picture.
        render_ = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(render_, &VideoSurface::on_update, this);
    // Qt may replace the GL context (reparenting to another window); the render context belongs to the
    // old one and must go with it. initializeGL runs again for the new context.
    disconnect(context_gone_);
    context_gone_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        free_render_context();
        doneCurrent();
    });
}

void VideoSurface::paintGL() {
    if (!render_) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * ratio),
                       static_cast<int>(height() * ratio), 0};
    int flip_y = 1;  // the widget's framebuffer has its origin at the bottom
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip_y},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render_, params);
}

void VideoSurface::on_update(void* surface) {
    // Called on a libmpv thread: no libmpv call here, only a repaint queued for the GUI thread.
    auto* self = static_cast<VideoSurface*>(surface);
    QMetaObject::invokeMethod(
        self, [self] { self->update(); }, Qt::QueuedConnection);
}

void VideoSurface::free_render_context() {
    if (!render_) return;
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
    render_ = nullptr;
}

}  // namespace playback
