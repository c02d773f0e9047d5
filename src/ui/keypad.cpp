#include "ui/keypad.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/keys.h"

namespace ui {

namespace {

// A key whose caption breaks onto further lines when it is wider than the key and the lines fit its
// height, as the double-height "下頁" and "確定" keys of the narrow panels need.
class KeyButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QFontMetrics metrics(font());
        int flags = Qt::AlignCenter;
        if (metrics.horizontalAdvance(caption) > width() &&
            metrics.boundingRect(rect(), flags | Qt::TextWrapAnywhere, caption).height() <= height()) {
            flags |= Qt::TextWrapAnywhere;
        }
        painter.drawItemText(rect(), flags, palette(), isEnabled(), caption, QPalette::ButtonText);
    }
};

}  // namespace

Keypad::Keypad(QWidget* window, std::function<void(int16_t key)> on_key) {
    auto make_key = [&](const QString& caption, int16_t code) {
        auto* key = new KeyButton(caption, window);
        key->setFocusPolicy(Qt::NoFocus);  // keys typed on the keyboard keep reaching the window
        QObject::connect(key, &QPushButton::clicked, window, [on_key, code] { on_key(code); });
        return key;
    };
    for (int n = 0; n < 10; ++n) {
        number_key[n] =
            make_key(n == 0 ? QStringLiteral("0") : QString(), static_cast<int16_t>(platform::kKey0 + n));
        number_key[n]->setObjectName(QStringLiteral("number_key%1").arg(n));
    }
    number_div = make_key(QStringLiteral("/"), platform::kKeyDiv);
    number_mul = make_key(QStringLiteral("*"), platform::kKeyMul);
    number_de = make_key(QStringLiteral("-"), platform::kKeyMinus);
    number_in = make_key(QStringLiteral("+"), platform::kKeyPlus);
    number_dot = make_key(QStringLiteral("."), platform::kKeyDot);
    number_enter = make_key(QStringLiteral("確定"), platform::kKeyEnter);
}

void Keypad::lay_out_keys(double left, double top, double cell_width, double cell_height,
                          const PlaceKey& place) {
    const double w = cell_width;
    const double h = cell_height;
    place(number_div, left + w, top + 1, w, h);
    place(number_mul, left + 2 * w, top + 1, w, h);
    place(number_de, left + 3 * w, top + 1, w, h);
    const int rows[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            QPushButton* key = number_key[rows[r][c]];
            key->setText(QString::number(rows[r][c]));
            place(key, left + c * w, top + (r + 1) * h, w, h);
        }
    }
    const double plus_top = top + 1 + h;
    place(number_in, left + 3 * w, plus_top, w, 2 * h);
    place(number_enter, left + 3 * w, plus_top + 2 * h, w, 2 * h);
    place(number_key[0], left, top + 4 * h, 2 * w, h);
    place(number_dot, left + 2 * w, top + 4 * h, w, h);
}

void Keypad::use_list_captions() {
    number_de->setText(QStringLiteral("上頁"));
    number_in->setText(QStringLiteral("下頁"));
    number_enter->setText(QStringLiteral("確定"));
    number_dot->setText(QStringLiteral("C"));
}

}  // namespace ui
