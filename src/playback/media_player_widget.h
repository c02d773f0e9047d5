// The video picture of a MediaPlayer on a real screen: a QOpenGLWidget into which libmpv's render API
// draws the current frame.
//
// The surface creates libmpv's render context when Qt gives it an OpenGL context (initializeGL) and
// frees it, with that context current, before the context goes away or the surface is destroyed. It
// does not own the mpv handle: its MediaPlayer destroys the surface before the handle. libmpv's update
// callback only queues a repaint on the GUI thread; all drawing happens there. Clicks and keys pass
// through to the MediaPlayer underneath.
#pragma once

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

namespace playback {

class VideoSurface : public QOpenGLWidget {
  public:
    VideoSurface(mpv_handle* mpv, QWidget* parent);
    ~VideoSurface() override;

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    static void on_update(void* surface);
    void free_render_context();

    mpv_handle* mpv_;                       // the player's handle, not owned
    mpv_render_context* render_ = nullptr;  // null until initializeGL, and after the GL context is gone
    QMetaObject::Connection context_gone_;  // frees render_ when the GL context goes; cut before destruction
};

}  // namespace playback
