#include "playback/small_view.h"

#include "platform/screen.h"

namespace playback {

small_view::small_view(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("小瀏覽影片視窗"));
    WMP_SMALL = new MediaPlayer(this);
    WMP_SMALL->setObjectName(QStringLiteral("WMP_SMALL"));
    Form_Load();
}

void small_view::Form_Load() {
    const QSize screen = platform::screen_size_pixels();
    setFixedSize(screen.width() / 2, screen.height() / 2);
    WMP_SMALL->resize(static_cast<int>(0.8 * width()), static_cast<int>(0.8 * height()));
    WMP_SMALL->move((width() - WMP_SMALL->width()) / 2, 0);
    WMP_SMALL->setAutoStart(false);
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

void small_view::Form_Activate() {
    WMP_SMALL->setURL(QStringLiteral("file://") + file_to_watch);
    WMP_SMALL->play();
}

void small_view::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Activate();
}

void small_view::hideEvent(QHideEvent* event) {
    WMP_SMALL->stop();
    WMP_SMALL->close();
    QDialog::hideEvent(event);
}

}  // namespace playback
