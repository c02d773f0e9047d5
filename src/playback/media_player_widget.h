// The video picture of a MediaPlayer on a real screen: a native window into which libmpv's render API
// draws each frame, shown inside the player through a window container (VideoSurface::container).
//
// Two kinds of surface draw it:
//   GlVideoSurface        a QOpenGLWindow; libmpv draws straight into the window's own framebuffer
//                         (a QOpenGLWidget would cost a second full-screen pass per frame, as Qt
//                         composites its offscreen buffer into the window).
//   SoftwareVideoSurface  a raster QWindow; libmpv converts and scales each frame on the processor
//                         into the window's backing store (shared memory with the X server), which is
//                         then put on the screen. With the player's libmpv in its media host, the
//                         host draws into a buffer shared with the station, copied to the backing store.
// Where the machine has no graphics processor, OpenGL is Mesa's software rasterizer: it costs more than
// three times the processor time of the raster surface for a 1080p song, and its driver (LLVM and
// the screen it sets up, about 100 MB) stays mapped for as long as the program's display connection,
// long after the player has closed. So the raster surface is taken unless the machine can draw OpenGL
// in hardware (video_surface_kind).
//
// The container is a native child window of the MediaPlayer: plain child widgets of the player screen
// cannot show over it (overlays are native widgets raised above it, or windows of their own). Mouse
// presses, releases and key presses that reach the video window are handed on to the MediaPlayer
// (QCoreApplication::sendEvent), so a click on the video works as a click on the player.
//
// A surface creates libmpv's render context when it first can draw (the OpenGL one when Qt gives it its
// context) and frees it before the window goes (the OpenGL one with its context current). It does not
// own the mpv handle: its MediaPlayer deletes the container (which deletes the window) before the
// handle. libmpv's update callback only queues a call to the GUI thread, which draws when libmpv has a
// new frame; all drawing happens there.
#pragma once

#include <QBackingStore>
#include <QOpenGLWindow>
#include <QWindow>

struct mpv_handle;
struct mpv_render_context;
struct mpv_render_param;

class QWidget;

namespace playback {

enum class VideoSurfaceKind { kOpenGl, kSoftware };

// The kind of surface players on this machine draw with: OpenGL where the machine has a graphics
// processor the display can use (a render node under /dev/dri and no LIBGL_ALWAYS_SOFTWARE), the raster
// surface elsewhere. KARAOKE_VIDEO=opengl or KARAOKE_VIDEO=software overrides the choice.
VideoSurfaceKind video_surface_kind();

// What both kinds share: libmpv's render context with its update callback, and the window's events
// handed on to the player.
class VideoSurface {
  public:
    virtual ~VideoSurface() = default;

    // A container widget, child of `parent`, that shows a new surface of video_surface_kind(); the
    // container owns it.
    static QWidget* container(mpv_handle* mpv, QWidget* parent);

    virtual VideoSurfaceKind kind() const = 0;

  protected:
    // `window` is the surface itself, on whose thread the update callback runs on_frame_ready().
    VideoSurface(QWindow* window, mpv_handle* mpv, QWidget* events_to)
        : window_(window), mpv_(mpv), events_to_(events_to) {}

    // Creates the render context for `params` (MPV_RENDER_PARAM_API_TYPE and what that API needs);
    // without it, libmpv's vo=libmpv fails to start and the media plays without a picture.
    void create_render_context(mpv_render_param* params);
    // Frees it, if there is one; the OpenGL surface makes its context current first.
    void free_render_context();
    // Called on the GUI thread after libmpv signalled an update; `frame` is whether a new frame waits.
    virtual void on_frame_ready(bool frame) = 0;
    // Hands a mouse press or release or a key press to the player and accepts the original.
    void forward(QEvent* event);

    mpv_render_context* render_ = nullptr;  // null before it was made, if libmpv refused it, after it went

  private:
    static void on_update(void* surface);

    QWindow* window_;
    mpv_handle* mpv_;     // the player's handle, not owned
    QWidget* events_to_;  // the MediaPlayer, which owns the container of this window
};

class GlVideoSurface : public QOpenGLWindow, public VideoSurface {
  public:
    // `events_to` receives the window's mouse and key events.
    GlVideoSurface(mpv_handle* mpv, QWidget* events_to);
    ~GlVideoSurface() override;

    VideoSurfaceKind kind() const override { return VideoSurfaceKind::kOpenGl; }

  protected:
    void initializeGL() override;
    void paintGL() override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void on_frame_ready(bool frame) override;

  private:
    // Frees the render context with this window's OpenGL context current: its textures belong to it.
    void free_gl_render_context();
};

class SoftwareVideoSurface : public QWindow, public VideoSurface {
  public:
    // `events_to` receives the window's mouse and key events.
    SoftwareVideoSurface(mpv_handle* mpv, QWidget* events_to);
    ~SoftwareVideoSurface() override;

    VideoSurfaceKind kind() const override { return VideoSurfaceKind::kSoftware; }

  protected:
    void exposeEvent(QExposeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void on_frame_ready(bool frame) override;

  private:
    // Draws the current frame (black before the first) into the backing store and puts it on the screen.
    void draw();

    QBackingStore store_;  // the window's pixels, in memory shared with the display
};

}  // namespace playback
