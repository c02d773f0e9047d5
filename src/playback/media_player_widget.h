// The video picture of a MediaPlayer on a real screen: a native window into which libmpv's render API
// draws each frame, shown inside the player through a window container (VideoSurface::container).
//
// Two kinds of surface draw it:
//   GlVideoSurface        a QOpenGLWindow; libmpv draws straight into the window's own framebuffer
//                         (a QOpenGLWidget would cost a second full-screen pass per frame, as Qt
//                         composites its offscreen buffer into the window).
//   SoftwareVideoSurface  a raster QWindow; libmpv converts and scales each frame on the processor
//                         straight into the window's backing store (shared memory with the X server),
//                         which is then put on the screen.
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

class QWidget;

namespace playback {

enum class VideoSurfaceKind { kOpenGl, kSoftware };

// The kind of surface players on this machine draw with: OpenGL where the machine has a graphics
// processor the display can use (a render node under /dev/dri and no LIBGL_ALWAYS_SOFTWARE), the raster
// surface elsewhere. KARAOKE_VIDEO=opengl or KARAOKE_VIDEO=software overrides the choice.
VideoSurfaceKind video_surface_kind();

// What both kinds share: the window's events handed on to the player, and the container.
class VideoSurface {
  public:
    virtual ~VideoSurface() = default;

    // A container widget, child of `parent`, that shows a new surface of video_surface_kind(); the
    // container owns it.
    static QWidget* container(mpv_handle* mpv, QWidget* parent);
    // The same with a surface of the given kind.
    static QWidget* container(mpv_handle* mpv, QWidget* parent, VideoSurfaceKind kind);

    virtual VideoSurfaceKind kind() const = 0;

  protected:
    explicit VideoSurface(QWidget* events_to) : events_to_(events_to) {}
    // Hands a mouse press or release or a key press to the player and accepts the original.
    void forward(QEvent* event);

  private:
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

  private:
    static void on_update(void* surface);
    void on_frame_ready();
    void free_render_context();

    mpv_handle* mpv_;                       // the player's handle, not owned
    mpv_render_context* render_ = nullptr;  // null until initializeGL, and after it was freed
};

class SoftwareVideoSurface : public QWindow, public VideoSurface {
  public:
    // `events_to` receives the window's mouse and key events.
    SoftwareVideoSurface(mpv_handle* mpv, QWidget* events_to);
    ~SoftwareVideoSurface() override;

    VideoSurfaceKind kind() const override { return VideoSurfaceKind::kSoftware; }

  protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    static void on_update(void* surface);
    void on_frame_ready();
    // Draws the current frame (black before the first) into the backing store and puts it on the screen.
    void draw();
    void free_render_context();

    mpv_handle* mpv_;                       // the player's handle, not owned
    QBackingStore store_;                   // the window's pixels, in memory shared with the display
    mpv_render_context* render_ = nullptr;  // null if libmpv refused it, and after it was freed
};

}  // namespace playback
