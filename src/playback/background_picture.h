// The picture the player shows between songs (the station folder's background.jpg), drawn from its file
// at the widget's size, stretched as it is to fill it.
//
// Nothing of the picture is kept while it is not being drawn: the player's window keeps what is on the
// screen, and a paint (the window shown or uncovered anew, a part of it to be drawn again) decodes from
// the file just the part it draws, a band of rows at a time, so that no full-size copy of the picture
// is held beside the window's own. A picture whose format cannot be decoded a part at a time (JPEG
// can) is decoded whole once and kept at the widget's size while it is set.
//
// Thread: GUI thread only.
#pragma once

#include <QImage>
#include <QLabel>
#include <QString>

namespace playback {

class BackgroundPicture : public QLabel {
    Q_OBJECT

  public:
    // Rows decoded at a time: about a megabyte at 1920 pixels wide.
    static constexpr int kBandRows = 128;

    explicit BackgroundPicture(QWidget* parent = nullptr);

    // The picture's file; empty for none (the widget draws nothing).
    void set_file(const QString& path);
    QString file() const { return file_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString file_;
    bool in_parts_ = false;  // the file's format decodes a part at a time
    QImage whole_;           // otherwise the picture at the widget's size, once decoded
};

}  // namespace playback
