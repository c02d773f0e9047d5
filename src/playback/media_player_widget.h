// The video picture of a MediaPlayer on a real screen: a QOpenGLWindow into which libmpv's render API
// draws each frame straight to the window's own framebuffer, shown inside the player through a window
// container (VideoSurface::container). A QOpenGLWidget would cost a second full-screen pass per frame,
// as Qt composites its offscreen buffer into the window.
//
// The container is a native child window of the MediaPlayer: plain child widgets of the player screen
// cannot show over it (overlays are native widgets raised above it, or windows of their own). Mouse
// presses, releases and key presses that reach the video window are handed on to the MediaPlayer
// (QCoreApplication::sendEvent), so a click on the video works as a click on the player.
//
// The window creates libmpv's render context when Qt first gives it an OpenGL context (initializeGL)
// and frees it, with that context current, before the window and its context go. It does not own the
// mpv handle: its MediaPlayer deletes the container (which deletes the window) before the handle.
// libmpv's update callback only queues a call to the GUI thread, which asks for a repaint when libmpv
// has a new frame; all drawing happens there.
#pragma once

#include <QOpenGLWindow>

struct mpv_handle;
struct mpv_render_context;

class QWidget;

namespace playback {

class VideoSurface : public QOpenGLWindow {
  public:
    // `events_to` receives the window's mouse and key events.
    VideoSurface(mpv_handle* mpv, QWidget* events_to);
    ~VideoSurface() override;

    // A container widget, child of `parent`, that shows a new surface; the container owns it.
    static QWidget* container(mpv_handle* mpv, QWidget* parent);

  protected:
    void initializeGL() override;
    void paintGL() override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    static void on_update(void* surface);
    void on_frame_ready();
    void forward(QEvent* event);
    void free_render_context();

    mpv_handle* mpv_;                       // the player's handle, not owned
    QWidget* events_to_;                    // the MediaPlayer, which owns the container of this window
    mpv_render_context* render_ = nullptr;  // null until initializeGL, and after it was freed
};

}  // namespace playback
