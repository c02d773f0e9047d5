/*
 * Shows libmpv's video in a native window inside the player, through OpenGL or a raster backing
 * store. The static container() picks the surface once per process and wraps its window in a
 * widget. libmpv's update callback may come on a foreign thread, so it only queues a call to the
 * window's thread; there on_frame_ready() leads to painting, and the finished swap is reported
 * back to libmpv. The render context pointer is the shared state: it is null before creation,
 * after a refusal and after freeing, and the drawing paths then paint black.
 */
#include "playback/media_player_widget.h"

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QWidget>

namespace playback {

namespace {

// libmpv looks up its OpenGL functions through this while the render context is made, so a context
// must be current then; initializeGL() runs with one.
void* get_proc_address(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// An exact KARAOKE_VIDEO value wins; any other value falls through to detection.
// LIBGL_ALWAYS_SOFTWARE=1 gives the raster surface even where a render node exists, while an empty
// value, "0" or "false" does not force it.
VideoSurfaceKind choose_kind() {
    const QByteArray asked = qgetenv("KARAOKE_VIDEO");
    if (asked == "opengl") return VideoSurfaceKind::kOpenGl;
    if (asked == "software") return VideoSurfaceKind::kSoftware;
    // Mesa draws in software when told to, or when there is no graphics processor to draw with.
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!forced.isEmpty() && forced != "0" && forced != "false") return VideoSurfaceKind::kSoftware;
    // Device nodes are not regular files, so they are listed only with QDir::System. A missing
    // directory gives an empty list, hence the raster surface.
    const QStringList nodes =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    return nodes.isEmpty() ? VideoSurfaceKind::kSoftware : VideoSurfaceKind::kOpenGl;
}

// The libmpv name of a QImage format whose pixels are four bytes of red, green and blue in some order
// and one byte of padding or alpha; null for any other format.
const char* mpv_format_of(QImage::Format format) {
    switch (format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            // 0xAARRGGBB in the machine's byte order
            return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "bgr0" : "0rgb";
        // These formats are defined by byte order in memory, so one name fits both endiannesses.
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return "rgb0";
        default:
            return nullptr;
    }
}

}  // namespace

VideoSurfaceKind video_surface_kind() {
    // Decided at the first call and kept, so later changes to the environment have no effect and
    // all players draw the same way.
    static const VideoSurfaceKind kind = choose_kind();
    return kind;
}

QWidget* VideoSurface::container(mpv_handle* mpv, QWidget* parent) {
    QWindow* window = video_surface_kind() == VideoSurfaceKind::kOpenGl
                          ? static_cast<QWindow*>(new GlVideoSurface(mpv, parent))
                          : static_cast<QWindow*>(new SoftwareVideoSurface(mpv, parent));
    // The container takes ownership of the window, so deleting the box also deletes the surface.
    QWidget* box = QWidget::createWindowContainer(window, parent);
    box->setFocusPolicy(Qt::NoFocus);  // keys stay with the MediaPlayer
    return box;
}

void VideoSurface::create_render_context(mpv_render_param* params) {
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        render_ = nullptr;
        return;
    }
    // Set only once the context exists. A frame signalled while a constructor still runs is
    // queued, so the virtual on_frame_ready() is not called on a half-built object.
    mpv_render_context_set_update_callback(render_, &VideoSurface::on_update, this);
}

// Harmless when called twice, as happens when the native window goes before the destructor runs.
// The callback is removed first so that libmpv stops calling into this object.
void VideoSurface::free_render_context() {
    if (!render_) return;
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
    render_ = nullptr;
}

void VideoSurface::on_update(void* surface) {
    // Called on a libmpv thread (or, for a hosted handle, at the end of a call into it): no libmpv
    // call here, only a call queued for the GUI thread.
    auto* self = static_cast<VideoSurface*>(surface);
    // With the window as context object, Qt drops the queued call if the window is destroyed
    // first. The check inside covers a render context freed while the call was waiting.
    QMetaObject::invokeMethod(
        self->window_,
        [self] {
            if (self->render_)
                self->on_frame_ready(mpv_render_context_update(self->render_) & MPV_RENDER_UPDATE_FRAME);
        },
        Qt::QueuedConnection);
}

// Takes key presses and mouse events only: whatever is not a KeyPress is cast to a mouse event.
// Mouse positions are remapped to the player: a click at global (500, 300) with the player's
// corner at (400, 200) arrives as (100, 100).
void VideoSurface::forward(QEvent* event) {
    if (events_to_) {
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
    }
    event->accept();
}

// ---- OpenGL ----

GlVideoSurface::GlVideoSurface(mpv_handle* mpv, QWidget* events_to)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate), VideoSurface(this, mpv, events_to) {
    connect(this, &QOpenGLWindow::frameSwapped, this, [this] {
        if (render_) mpv_render_context_report_swap(render_);
    });
}

GlVideoSurface::~GlVideoSurface() {
    free_gl_render_context();
}

void GlVideoSurface::initializeGL() {
    mpv_opengl_init_params gl_init{};
    gl_init.get_proc_address = &get_proc_address;
    char api_type[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, api_type},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl_init},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    create_render_context(params);
}

void GlVideoSurface::paintGL() {
    if (!render_) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Qt sizes are logical while the framebuffer counts device pixels: 1280x720 at ratio 1.5
    // becomes 1920x1080.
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

bool GlVideoSurface::event(QEvent* event) {
    // The window container destroys the native window before it deletes this object: the render
    // context goes while its OpenGL context can still be made current.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        free_gl_render_context();
    }
    return QOpenGLWindow::event(event);
}

void GlVideoSurface::on_frame_ready(bool frame) {
    // Only schedules paintGL(), which Qt runs with the context current; updates without a new
    // frame repaint nothing.
    if (frame) update();
}

void GlVideoSurface::free_gl_render_context() {
    if (!render_) return;
    const bool current = isValid();
    if (current) makeCurrent();
    free_render_context();
    if (current) doneCurrent();
}

void GlVideoSurface::mousePressEvent(QMouseEvent* event) {
    forward(event);
}

void GlVideoSurface::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}

void GlVideoSurface::keyPressEvent(QKeyEvent* event) {
    forward(event);
}

// ---- raster ----

SoftwareVideoSurface::SoftwareVideoSurface(mpv_handle* mpv, QWidget* events_to)
    : VideoSurface(this, mpv, events_to), store_(this) {
    // QBackingStore needs a raster window. No OpenGL context is involved, so the render context
    // can be made right here, before the window is shown.
    setSurfaceType(QSurface::RasterSurface);
    char api_type[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, api_type},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    create_render_context(params);
}

SoftwareVideoSurface::~SoftwareVideoSurface() {
    free_render_context();
}

void SoftwareVideoSurface::exposeEvent(QExposeEvent*) {
    draw();
}

void SoftwareVideoSurface::on_frame_ready(bool frame) {
    if (frame) draw();
}

// Runs for new frames and for exposes alike, so a resized or uncovered window is filled again
// without waiting for the next frame. A hidden or empty window is skipped.
void SoftwareVideoSurface::draw() {
    if (!isExposed() || size().isEmpty()) return;
    const QRect area(QPoint(0, 0), size());
    if (store_.size() != size()) store_.resize(size());
    store_.beginPaint(area);
    QPaintDevice* device = store_.paintDevice();
    // The cast is valid only for an image device. Another device, or a pixel format libmpv has no
    // name for here, ends in the black fill.
    QImage* image = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const char* format = image ? mpv_format_of(image->format()) : nullptr;
    if (render_ && format) {
        // Size and stride come from the image, not the window: its pixels may outnumber the
        // logical size on a scaled screen, and its rows may be padded.
        int target[2] = {image->width(), image->height()};
        size_t stride = static_cast<size_t>(image->bytesPerLine());
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, target},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, image->bits()},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(render_, params);
    } else {
        // The temporary painter ends with this statement, as it must before endPaint().
        QPainter(device).fillRect(area, Qt::black);
    }
    store_.endPaint();
    store_.flush(area);
    if (render_) mpv_render_context_report_swap(render_);
}

void SoftwareVideoSurface::mousePressEvent(QMouseEvent* event) {
    forward(event);
}

void SoftwareVideoSurface::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}

void SoftwareVideoSurface::keyPressEvent(QKeyEvent* event) {
    forward(event);
}

}  // namespace playback
