/*
 * Turns the phone-page address into a QR code and keeps it fitted to the free space on the widget
 * beneath. A changed address, a resize or move of the host or anchor, and the held flag all end in
 * refresh(), which works everything out again from the current state. It either hides the badge or
 * settles on the largest module size that fits, after which place() sets size and position. No
 * step relies on what an earlier refresh left behind, so the triggers may come in any order.
 */
#include "ui/qr_badge.h"

#include <qrencode.h>

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "platform/fonts.h"

namespace ui {

namespace {

constexpr int kQuietZone = 4;    // modules of white around the code
constexpr int kMargin = 8;       // pixels between the badge and its corner
constexpr int kMaxModule = 6;    // pixels to a module at most
constexpr double kShare = 0.22;  // the badge's width at most, as a share of the smaller screen side

}  // namespace

QImage qr_image(const QString& text, int module_pixels) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the text, and the last
    // argument keeps upper and lower case apart. The result is the library's own allocation, hence
    // its own free function as deleter.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!qr || module_pixels < 1) return {};
    // The quiet zone counts on both sides: a 25-module code at 6 pixels gives (25 + 8) * 6 = 198
    // pixels.
    const int side = (qr->width + 2 * kQuietZone) * module_pixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < qr->width; ++y) {
        for (int x = 0; x < qr->width; ++x) {
            // Only the lowest bit of each byte tells black from white; the library keeps other
            // facts about the module in the higher bits.
            if (qr->data[y * qr->width + x] & 1) {
                painter.fillRect((x + kQuietZone) * module_pixels, (y + kQuietZone) * module_pixels,
                                 module_pixels, module_pixels, Qt::black);
            }
        }
    }
    return image;
}

void PhoneAddress::set_url(const QUrl& url) {
    url_ = url;
    emit changed();
}

QrBadge::QrBadge(QWidget* parent, const PhoneAddress* address) : QrBadge(parent, nullptr, address) {}

QrBadge::QrBadge(QWidget* parent, QWidget* anchor, const PhoneAddress* address)
    : QWidget(parent), anchor_(anchor), address_(address) {
    setObjectName(QStringLiteral("phone_badge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // In a style sheet selector the "::" of a namespaced class is written "--".
    setStyleSheet(
        QStringLiteral("ui--QrBadge { background: white; border-radius: 4px; }"
                       "QLabel { color: black; background: white; }"));
    code = new QLabel(this);
    code->setAlignment(Qt::AlignCenter);
    caption = new QLabel(this);
    caption->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 4);
    layout->setSpacing(0);
    layout->addWidget(code);
    layout->addWidget(caption);
    parent->installEventFilter(this);
    if (anchor_) anchor_->installEventFilter(this);
    if (address_) connect(address_, &PhoneAddress::changed, this, &QrBadge::refresh);
    refresh();
}

bool QrBadge::eventFilter(QObject* watched, QEvent* event) {
    // The badge itself is not watched, so the resize and move made by refresh() do not set off
    // another one.
    if ((watched == parentWidget() || watched == anchor_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void QrBadge::set_held_back(bool held) {
    held_back_ = held;
    refresh();
}

void QrBadge::refresh() {
    const QUrl url = address_ ? address_->url() : QUrl();
    QWidget* host = parentWidget();
    if (url.isEmpty() || !host || held_back_) {
        hide();
        return;
    }
    // The room: a share of the screen in a corner; above the anchor, its column up to the lowest
    // control over it (the keypad).
    const QSize area = host->size();
    // On a 1920 x 1080 host this is 1080 * 0.22 = 237 pixels.
    int width = static_cast<int>(std::min(area.width(), area.height()) * kShare);
    int height = width * 2;
    if (anchor_) {
        const QRect column = anchor_->geometry();
        // Over an anchor the badge may grow to half the anchor's width if that is more, but stays
        // a margin inside it on both sides.
        width = std::min(column.width() - 2 * kMargin, std::max(width, column.width() / 2));
        int top = 0;
        for (QWidget* sibling : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect other = sibling->geometry();
            // isHidden() is true only for a widget hidden explicitly, so siblings still count
            // while the host itself has not been shown yet.
            if (sibling == this || sibling == anchor_ || sibling->isHidden() || other.isEmpty()) continue;
            if (other.left() <= column.right() && other.right() >= column.left() &&
                other.bottom() < column.top())
                top = std::max(top, other.bottom() + 1);
        }
        height = column.top() - top - 2 * kMargin;
    }
    const QString text = url.toString();
    // At one pixel to a module the probe's width is the module count with its quiet zone, so the
    // loop can size each try without drawing it. A null probe skips the loop and the badge hides.
    const QImage probe = qr_image(text, 1);
    const QString host_port =
        url.host() + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
    caption->setText(QStringLiteral("手機點歌\n") + host_port);
    // With a 33-module probe and 150 pixels of width, 6 gives 198 and 5 gives 165, both too wide;
    // 4 gives 132 and is taken if the height allows.
    for (int module = kMaxModule; !probe.isNull() && module >= 1; --module) {
        const int side = probe.width() * module;
        // The font grows with the code and must be set before the size hint below is read, as the
        // caption's height depends on it.
        platform::set_widget_font(caption, platform::kMingFace, std::max(9.0, side / 12.0));
        if (side > width || side + caption->sizeHint().height() + 8 > height) continue;
        code->setPixmap(QPixmap::fromImage(qr_image(text, module)));
        adjustSize();
        place();
        show();
        raise();
        return;
    }
    hide();  // no room for a code a phone can read
}

void QrBadge::place() {
    const QSize own = sizeHint();
    resize(own);
    if (anchor_) {
        const QRect below = anchor_->geometry();
        // Centred over the anchor: one at left 100 and 300 wide puts a badge 200 wide at 150.
        move(below.left() + (below.width() - own.width()) / 2, below.top() - own.height() - kMargin);
    } else {
        const QSize area = parentWidget()->size();
        move(area.width() - own.width() - kMargin, area.height() - own.height() - kMargin);
    }
}

}  // namespace ui
