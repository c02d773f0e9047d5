#include "menu/main_menu.h"

#include <QApplication>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

#include "core/module1.h"
#include "core/play_history.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/screen.h"
#include "playback/player.h"
#include "ui/key_guard.h"
#include "ui/list_page.h"
#include "ui/qr_badge.h"

using core::m1;
using core::twips_per_pixel;

namespace menu {

main_menu::main_menu(core::OrderQueue& queue, const ui::PhoneAddress* phone_address, QWidget* parent)
    : QWidget(parent),
      ui::Keypad(this, [this](int16_t key) { Picture1_KeyPress(key); }),
      queue_(queue),
      phone_address_(phone_address) {
    setWindowTitle(QStringLiteral("Zintar's Karaok 電腦點歌系統"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    Label1 = new ui::MessageLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    Picture1 = new platform::TextCanvas(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setBackColor(platform::bgr_color(0x00800000));
    Picture1->setForeColor(platform::bgr_color(0x0000FFFF));
    connect(Picture1, &platform::TextCanvas::KeyPress, this, &main_menu::Picture1_KeyPress);

    singer_walk_ = std::make_unique<ui::SingerWalk>(
        ui::SingerWalk::Screen{menu_state, key_input, queue_, page_no, singer_page, chosen_singer_name,
                               *Label1, *Picture1},
        ui::SingerWalk::Options{
            .leave_key = QStringLiteral("9"),
            .leave = [this] { show_main_menu(); },
            .hot_key = {},
            .song_number_first = false,
            .clear_entry_naming_no_singer = false,
            .singer_page = {12, 14, 3, QStringLiteral(" 選\"0\"可回主選單"), 1.3, 3.5, false},
            .song_page = ui::kSongListPage,
        });

    manager = new QPushButton(QStringLiteral("管理模式"), this);
    manager->setObjectName(QStringLiteral("manager"));
    manager->setFocusPolicy(Qt::NoFocus);
    connect(manager, &QPushButton::clicked, this, &main_menu::manager_Click);
    phone_badge = new ui::QrBadge(this, manager, phone_address_);  // the phone page's QR code, while it is on
    score_banner = new sound::score::ScoreBanner(this);
    score_timer.setSingleShot(true);
    connect(&score_timer, &QTimer::timeout, score_banner, &QWidget::hide);

    platform::Clock::set_interval(Timer1, 1000);
    connect(&Timer1, &QTimer::timeout, this, &main_menu::Timer1_Timer);
}

void main_menu::Form_Load() {
    core::init_globals();

    // The screen fills the display: W and H in twips.
    const int W = platform::screen_width_twips();
    const int H = platform::screen_height_twips();
    setGeometry(0, 0, platform::twips_to_pixels(W), platform::twips_to_pixels(H));

    const double picture_width = std::lround(0.8 * W);
    platform::place_in_twips(Picture1, W - picture_width, 0, picture_width, H);
    Picture1->setFontFace(platform::kKaiFace, menu_font_points(W, H));

    const double label_width = W - picture_width;
    const double label_height = std::lround(0.2 * H);
    platform::place_in_twips(Label1, std::lround(0.15 * label_width), 0, label_width, label_height);
    platform::set_widget_font(Label1, platform::kKaiFace, Picture1->FontSize());

    const int k = static_cast<int>(std::lround(label_width / 4));
    lay_out_keys(0, label_height, k, k,
                 [this](QPushButton* key, double left, double top, double width, double height) {
                     Set_num_key(key, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                                 static_cast<int>(height));
                 });

    const double manager_height = std::lround(0.3 * label_width);
    platform::place_in_twips(manager, 0, H - manager_height, label_width, manager_height);
    platform::set_widget_font(manager, platform::kKaiFace,
                              std::floor(W / static_cast<double>(twips_per_pixel) * 20.0 / 800.0));

    // The menu area stays readable over the label's right edge; the label shows its messages in the
    // part left of it.
    Picture1->raise();

    menu_state = QStringLiteral("0");
    key_input.clear();
    Label1->clear();
    platform::set_cursor_pos(W / twips_per_pixel, H / twips_per_pixel);

    settings_ = core::load_settings();
    record_files = QStringList{QString()};
    try {
        core::ensure_play_history(m1().db_path);  // an older catalog gets its play history here
    } catch (const std::exception&) {
        // not writable or not reachable now: the chart asks again, the writer makes it at the first play
    }
}

double main_menu::menu_font_points(int W, int H) {
    const double width = std::min<double>(W, H * 4.0 / 3.0) / twips_per_pixel;
    return std::floor(width * 27.0 / 640.0);
}

void main_menu::Set_num_key(QPushButton* key, int left, int top, int width, int height) {
    platform::place_in_twips(key, left, top, width, height);
    platform::set_widget_font(key, platform::kMingFace, this->width() * 12.0 / 640.0);
}

void main_menu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Form_Activate();
}

void main_menu::Form_Activate() {
    Picture1->setFocus();
    Timer1.start();
    if (kept_songs > 0) {
        show_kept_queue();
    } else {
        show_main_menu();
    }
}

void main_menu::Timer1_Timer() {
    Picture1->setFocus();
}

void main_menu::start_singing() {
    key_input.clear();
    Label1->clear();
    Timer1.stop();
    score_banner->hide();
    sound::score::ScoreResult closed_on;
    {
        playback::player singing(queue_, settings_, phone_address_);
        singing.setWindowModality(Qt::ApplicationModal);
        singing.showFullScreen();
        queue_.set_singing(true);
        platform::show_modal(singing);
        queue_.set_singing(false);
        closed_on = singing.closing_score();
    }
    Form_Activate();
    // The song the guests closed the player on was scored: the score shows beside the menu, which takes
    // keys meanwhile, for as long as the picture between songs would have shown it, or until a key.
    score_banner->show_result(closed_on, score_area());
    platform::Clock::set_interval(score_timer, 3000);
    if (closed_on.score || !closed_on.note.isEmpty()) score_timer.start();
}

void main_menu::manager_Click() {
    if (!manager_opener_) {
        platform::msg_box(QStringLiteral("管理模式尚未開放"));
        return;
    }
    Timer1.stop();
    phone_badge->set_held_back(true);
    manager_opener_(*this);
    phone_badge->set_held_back(false);
    Form_Activate();
}

QRect main_menu::score_area() const {
    // The menu's lines end within the left half of the list area at every screen size.
    const QRect list = Picture1->geometry();
    return list.adjusted(list.width() * 11 / 20, 0, 0, 0);
}

void main_menu::Picture1_KeyPress(int16_t key) {
    if (score_banner->isVisible()) {
        score_banner->hide();  // the guests go on: the score would cover the next screen's text
        score_timer.stop();
    }
    ui::run_key_handler(key_input, *Label1, [&] { dispatch_key(key); });
}

void main_menu::dispatch_key(int16_t key) {
    if (menu_state.isEmpty()) return;
    switch (menu_state[0].unicode()) {
        case u'0':
            show_main_menu_do(key);
            break;
        case u'1':
            if (menu_state == u"10" || menu_state.startsWith(u"10_")) {
                shutdown_set_do(key);
            } else {
                order_by_text_count_do(key);
            }
            break;
        case u'2':
            order_by_singer_do(key);
            break;
        case u'3':
            order_by_song_num_do(key);
            break;
        case u'4':
            delete_song_do(key);
            break;
        case u'5':
            intter_song_do(key);
            break;
        case u'7':
            RecordFile_do(key);
            break;
        case u'8':
        case u'9':
            chart_do(key);
            break;
        case u'Q':
            kept_queue_do(key);
            break;
        default:
            break;  // a state without a handler ignores its keys
    }
}

void main_menu::show_main_menu() {
    Picture1->Cls();
    // Eleven lines: on a wide screen the type made for its width is shrunk to the area's height.
    ui::print_menu_lines(
        *Picture1, {QStringLiteral("   主目錄"), QStringLiteral("1.字數點歌"), QStringLiteral("2.歌星點歌"),
                    QStringLiteral("3.曲目編號點歌"), QStringLiteral("4.刪除點歌"), QStringLiteral("5.插播"),
                    QStringLiteral("6.開始唱歌"), QStringLiteral("7.錄音檔"), QStringLiteral("8.排行榜"),
                    QStringLiteral("9.新歌"), QStringLiteral("0.關機")});
    menu_state = QStringLiteral("0");
    key_input.clear();
    Label1->clear();
}

void main_menu::show_main_menu_do(int16_t key) {
    if (platform::is_entry_key(key)) {
        key_input += QChar(key);
        Label1->setText(key_input);
    }
    if (key_input == u"1") {
        order_by_text_count();
    } else if (key_input == u"2") {
        order_by_singer();
    } else if (key_input == u"3") {
        order_by_song_num();
    } else if (key_input == u"4") {
        delete_song();
    } else if (key_input == u"5") {
        intter_song();
    } else if (key_input == u"6") {
        start_singing();
    } else if (key_input == u"7") {
        RecordFile();
    } else if (key_input == u"8") {
        show_chart();
    } else if (key_input == u"9") {
        show_new_songs();
    } else if (key_input == u"0") {
        shutdown_set();
    } else {
        key_input.clear();
    }
}

void main_menu::offer_kept_queue(const core::KeptQueue& kept) {
    kept_songs = static_cast<int>(kept.songs.size());
    kept_playing = kept.playing;
}

void main_menu::show_kept_queue() {
    // Eight lines at most, so the offer and its two keys fit the menu area on a wide screen too.
    constexpr int kRowsShown = 5;
    const int shown = kept_songs <= kRowsShown ? kept_songs : kRowsShown - 1;
    Picture1->Cls();
    Picture1->Print(QStringLiteral("   上次沒唱完的歌"));
    for (int slot = 0; slot < shown; ++slot) {
        const QString label = ui::queue_slot_label(queue_, slot);
        Picture1->Print(slot == 0 && kept_playing ? QStringLiteral("唱到一半:") + label
                                                  : QStringLiteral("  ") + label);
    }
    if (shown < kept_songs) Picture1->Print(QStringLiteral("  ...還有 %1 首").arg(kept_songs - shown));
    Picture1->Print(QStringLiteral("1.保留這些歌"));
    Picture1->Print(QStringLiteral("0.清除這些歌"));
    menu_state = QStringLiteral("Q");
    key_input.clear();
    Label1->clear();
}

void main_menu::kept_queue_do(int16_t key) {
    if (key != '1' && key != '0') return;
    const int songs = kept_songs;
    kept_songs = 0;
    kept_playing = false;
    if (key == '0') queue_.remove_first(songs);
    show_main_menu();
    Label1->setText(key == '1' ? QStringLiteral("保留 %1 首").arg(songs) : QStringLiteral("清除了"));
}

bool main_menu::edit_key_input(int16_t key) {
    if (!ui::edit_key_input(key_input, key)) return false;
    Label1->setText(key_input);
    return true;
}

bool main_menu::step_page(int16_t key) {
    return ui::step_page(page_no, key, m1().max_page);
}

void main_menu::show_bar_page(int16_t page, const std::function<QString(int index)>& row_text,
                              bool file_names) {
    ui::print_queue_page(*Picture1, page, {m1().lines_per_page, true, QStringLiteral("."), 0, 3, file_names},
                         row_text);
}

}  // namespace menu
