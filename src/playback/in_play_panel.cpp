#include "playback/in_play_panel.h"

#include <QShowEvent>
#include <cmath>

#include "core/module1.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/screen.h"
#include "playback/player.h"
#include "ui/key_guard.h"

using core::twips_per_pixel;

namespace playback {

namespace {

void place(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(platform::twips_to_pixels(left), platform::twips_to_pixels(top),
                        platform::twips_to_pixels(width), platform::twips_to_pixels(height));
}

}  // namespace

InPlayPanel::InPlayPanel(player* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      Keypad(this, [this](int16_t key) { Picture1_KeyPress(key); }),
      owner_(owner) {
    Label1 = new ui::MessageLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label_3 = new QLabel(this);
    Label_3->setObjectName(QStringLiteral("Label_3"));
    Label_3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Picture1 = new platform::TextCanvas(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    connect(Picture1, &platform::TextCanvas::KeyPress, this, [this](int16_t key) { Picture1_KeyPress(key); });
    connect(&Timer1, &QTimer::timeout, this, &InPlayPanel::Timer1_Timer);
}

void InPlayPanel::lay_out(const Layout& layout) {
    const double W = platform::screen_width_twips();
    const double P = W / twips_per_pixel;
    const double cw = layout.column_share * W;
    const double wh = 1.4 * cw;
    resize(platform::twips_to_pixels(layout.paged_list ? 3 * cw : cw), platform::twips_to_pixels(wh));

    const double label_height = 0.17 * wh;
    const double label_points = std::floor(P * layout.label_font / 640);
    place(Label1, 0, 0, cw, label_height);
    place(Label_3, 0, wh - label_height, cw, label_height);
    platform::set_widget_font(Label1, platform::kKaiFace, label_points);
    platform::set_widget_font(Label_3, platform::kKaiFace, label_points);
    Label_3->setText(layout.hint);

    const double key_points = std::floor(P * layout.key_font / 640);
    lay_out_keys(0, label_height, cw / 4, (wh - 2 * label_height) / 5,
                 [key_points](QPushButton* key, double left, double top, double width, double height) {
                     place(key, left, top, width, height);
                     platform::set_widget_font(key, platform::kMingFace, key_points);
                 });
    number_dot->setText(QStringLiteral("C"));
    if (layout.paged_list) {
        use_list_captions();
        // Two characters in a quarter of the column.
        platform::set_widget_font_size(number_de, std::floor(0.54 * key_points));
        place(Picture1, cw, 0, 2 * cw, wh);
        Picture1->setBackColor(platform::bgr_color(0x00800000));
        Picture1->setForeColor(platform::bgr_color(0x0000FFFF));
        Picture1->setFontFace(platform::kKaiFace, std::floor(P * 13 / 640));
    } else {
        // Only a key target: a box too small to see.
        Picture1->setGeometry(0, 0, 1, 1);
        Picture1->lower();
    }

    platform::Clock::set_interval(Timer1, layout.focus_ms);
    Timer1.start();
    place_window();
}

void InPlayPanel::Picture1_KeyPress(int16_t key) {
    ui::run_key_handler(key_input, *Label1, [&] { handle_key(key); });
}

void InPlayPanel::place_window() {
    const core::Settings& settings = owner_->settings();
    move(platform::twips_to_pixels(settings.small_screen_left),
         platform::twips_to_pixels(settings.small_screen_top));
}

void InPlayPanel::leave() {
    close();
}

void InPlayPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    activateWindow();
    Form_Activate();
}

void InPlayPanel::Form_Activate() {
    Picture1->setFocus();
}

void InPlayPanel::Timer1_Timer() {
    Picture1->setFocus();
}

}  // namespace playback
