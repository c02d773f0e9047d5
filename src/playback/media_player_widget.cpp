#include "playback/media_player_widget.h"

#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPlatformSurfaceEvent>
#include <QWidget>

namespace playback {

namespace {

void* get_proc_address(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

VideoSurface::VideoSurface(mpv_handle* mpv, QWidget* events_to)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate), mpv_(mpv), events_to_(events_to) {
    connect(this, &QOpenGLWindow::frameSwapped, this, [this] {
        if (render_) mpv_render_context_report_swap(render_);
    });
}

VideoSurface::~VideoSurface() {
    free_render_context();
}

QWidget* VideoSurface::container(mpv_handle* mpv, QWidget* parent) {
    QWidget* box = QWidget::createWindowContainer(new VideoSurface(mpv, parent), parent);
    box->setFocusPolicy(Qt::NoFocus);  // keys stay with the MediaPlayer
    return box;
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
}

void VideoSurface::paintGL() {
    if (!render_) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * ratio),
                       static_cast<int>(height() * ratio), 0};
    int flip_y = 1;  // the window's framebuffer has its origin at the bottom
    int block = 0;   // the frame is drawn at once; libmpv times the next one from the swaps reported
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip_y},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render_, params);
}

bool VideoSurface::event(QEvent* event) {
    // The window container destroys the native window before it deletes this object: the render
    // context goes while its OpenGL context can still be made current.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        free_render_context();
    }
    return QOpenGLWindow::event(event);
}

void VideoSurface::mousePressEvent(QMouseEvent* event) {
    forward(event);
}

void VideoSurface::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}

void VideoSurface::keyPressEvent(QKeyEvent* event) {
    forward(event);
}

void VideoSurface::forward(QEvent* event) {
    if (!events_to_) return;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       static_cast<quint16>(key->count()));
        QCoreApplication::sendEvent(events_to_, &copy);
    } else {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QMouseEvent copy(mouse->type(), events_to_->mapFromGlobal(mouse->globalPosition()),
                         mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
        QCoreApplication::sendEvent(events_to_, &copy);
    }
    event->accept();
}

void VideoSurface::on_update(void* surface) {
    // Called on a libmpv thread: no libmpv call here, only a call queued for the GUI thread.
    auto* self = static_cast<VideoSurface*>(surface);
    QMetaObject::invokeMethod(
        self, [self] { self->on_frame_ready(); }, Qt::QueuedConnection);
}

void VideoSurface::on_frame_ready() {
    if (render_ && (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) update();
}

void VideoSurface::free_render_context() {
    if (!render_) return;
    // The render context's textures and buffers belong to this window's OpenGL context.
    const bool current = isValid();
    if (current) makeCurrent();
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
    render_ = nullptr;
    if (current) doneCurrent();
}

}  // namespace playback
