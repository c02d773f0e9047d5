// QrBadge: the small QR code in a corner of the station's screen that takes a guest's phone to the
// phone page, with the station's short address (host and port, without the page's secret) under it.
//
// The address is the station's one phone-page address (PhoneAddress), which the program owns and sets
// once the page is up; every badge made with it shows it, and a badge hides itself while there is none.
// A badge is a child of the widget it sits on and keeps to that widget's bottom-right corner, or stands
// above a sibling (the main screen's 管理模式 button), following it as it moves. GUI thread only.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace ui {

// The QR code of `text` (error correction level M), black modules on white with the usual quiet zone
// of four modules, `module_pixels` pixels to a module. A null image when the text cannot be coded.
QImage qr_image(const QString& text, int module_pixels);

// The phone page's address while the page is up; empty while it is not.
class PhoneAddress : public QObject {
    Q_OBJECT
  public:
    QUrl url() const { return url_; }
    void set_url(const QUrl& url);

  signals:
    void changed();

  private:
    QUrl url_;
};

class QrBadge : public QWidget {
    Q_OBJECT
  public:
    // In the bottom-right corner of `parent`, showing `address` (null: the badge stays hidden), which
    // must outlive it.
    QrBadge(QWidget* parent, const PhoneAddress* address);
    // Above `anchor` (a sibling), as wide as it at most.
    QrBadge(QWidget* parent, QWidget* anchor, const PhoneAddress* address);

    // Hides the badge while `held` (a window stands over it), whatever the address; released, it shows
    // again when there is one.
    void set_held_back(bool held);

    QLabel* code = nullptr;     // the QR code
    QLabel* caption = nullptr;  // "手機點歌" and host:port

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void place();

    QPointer<QWidget> anchor_;
    const PhoneAddress* address_;
    bool held_back_ = false;
};

}  // namespace ui
