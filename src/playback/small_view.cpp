#include "playback/small_view.h"

#include <algorithm>

#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace playback {

namespace {

constexpr int16_t kKeyEscape = 27;

}  // namespace

small_view::small_view(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("小瀏覽影片視窗"));
    WMP_SMALL = new MediaPlayer(this);
    WMP_SMALL->setObjectName(QStringLiteral("WMP_SMALL"));
    close_view = new QPushButton(QStringLiteral("關閉 (Esc)"), this);
    close_view->setObjectName(QStringLiteral("close_view"));
    close_view->setDefault(true);
    connect(close_view, &QPushButton::clicked, this, &QDialog::close);
    connect(WMP_SMALL, &MediaPlayer::KeyPress, this, &small_view::WMP_SMALL_KeyPress);
    Form_Load();
}

void small_view::Form_Load() {
    const QSize screen = platform::screen_size_pixels();
    setFixedSize(screen.width() / 2, screen.height() / 2);
    WMP_SMALL->resize(static_cast<int>(0.8 * width()), static_cast<int>(0.8 * height()));
    WMP_SMALL->move((width() - WMP_SMALL->width()) / 2, 0);
    WMP_SMALL->setAutoStart(false);
    // The button stands centred in the band below the player, in the keypad's type (the screen's width
    // in pixels x 12 / 640), which the band holds at every screen size.
    platform::set_widget_font(close_view, platform::kMingFace, screen.width() * 12.0 / 640.0);
    const int band_top = WMP_SMALL->height();
    const int band = height() - band_top;
    const int button_height = std::min(band * 3 / 4, close_view->sizeHint().height() * 5 / 4);
    const int button_width = std::max(width() / 4, close_view->sizeHint().width() * 5 / 4);
    close_view->setGeometry((width() - button_width) / 2, band_top + (band - button_height) / 2, button_width,
                            button_height);
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

void small_view::Form_Activate() {
    WMP_SMALL->setURL(QStringLiteral("file://") + file_to_watch);
    WMP_SMALL->play();
}

void small_view::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The keyboard starts on the button, not on the player, which would take Esc and Enter as its own.
    close_view->setFocus();
    Form_Activate();
}

void small_view::hideEvent(QHideEvent* event) {
    WMP_SMALL->stop();
    WMP_SMALL->close();
    QDialog::hideEvent(event);
}

void small_view::WMP_SMALL_KeyPress(int16_t key) {
    if (key == kKeyEscape || key == platform::kKeyEnter) close();
}

}  // namespace playback
