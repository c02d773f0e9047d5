// What mpv draws a player's picture into. On a real screen it is a native window of its own, whose id
// (window_id()) mpv is given to draw in; the windows of the screen around it stay as they are, and only
// native widgets raised above it show over the picture. Headless (tests, the offscreen or minimal
// platform) it is a plain widget. Either way it is black wherever no picture is drawn.
//
// mpv's window takes neither keys nor the mouse: key presses and clicks on the picture reach this
// widget, which raises them as KeyPress and Click.
//
// Thread: GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>

namespace playback {

// Whether the platform can show video at all (not the offscreen or minimal platform, nor a program
// without a GUI application).
bool platform_shows_video();

class VideoSurface : public QWidget {
    Q_OBJECT

  public:
    // `native`: a window of its own for mpv to draw into; else a plain widget.
    VideoSurface(bool native, QWidget* parent);

    // The id of the surface's native window, made now if it is not yet. Only for a native surface.
    quint64 window_id();

  signals:
    // A click on the surface: button 1 left, 2 right, 4 middle; shift state 1 Shift, 2 Ctrl, 4 Alt
    // (summed); x, y in pixels from its top left corner.
    void Click(int button, int shift, int x, int y);
    // A key press on the surface as a character code (13 Enter); keys that type nothing raise none.
    void KeyPress(int16_t key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace playback
