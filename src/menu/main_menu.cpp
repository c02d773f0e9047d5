#include "menu/main_menu.h"

#include <QApplication>
#include <QShowEvent>
#include <cmath>

#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "platform/screen.h"
#include "playback/player.h"

using core::m1;
using core::twips_per_pixel;

namespace menu {

namespace {

std::function<void(main_menu&)>& manager_opener() {
    static std::function<void(main_menu&)> opener;
    return opener;
}

int to_pixels(double twips) {
    return static_cast<int>(std::lround(twips / twips_per_pixel));
}

// Places `widget` at a rectangle given in twips.
void place(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(to_pixels(left), to_pixels(top), to_pixels(width), to_pixels(height));
}

}  // namespace

void main_menu::set_manager_opener(std::function<void(main_menu&)> opener) {
    manager_opener() = std::move(opener);
}

main_menu::main_menu(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Zintar's Karaok 電腦點歌系統"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);

    Picture1 = new platform::TextCanvas(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setBackColor(platform::bgr_color(0x00800000));
    Picture1->setForeColor(platform::bgr_color(0x0000FFFF));
    Picture1->setFillColor(platform::bgr_color(0x0000FFFF));
    connect(Picture1, &platform::TextCanvas::KeyPress, this, &main_menu::Picture1_KeyPress);

    auto make_key = [this](const QString& caption, int16_t code) {
        auto* key = new QPushButton(caption, this);
        key->setFocusPolicy(Qt::NoFocus);  // keys typed on the keyboard keep reaching Picture1
        connect(key, &QPushButton::clicked, this, [this, code] { Picture1_KeyPress(code); });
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

    wmpMain = new playback::MediaPlayer(this);
    wmpMain->hide();

    manager = new QPushButton(QStringLiteral("管理模式"), this);
    manager->setObjectName(QStringLiteral("manager"));
    manager->setFocusPolicy(Qt::NoFocus);
    connect(manager, &QPushButton::clicked, this, &main_menu::manager_Click);

    platform::Clock::set_interval(Timer1, 1000);
    connect(&Timer1, &QTimer::timeout, this, &main_menu::Timer1_Timer);
}

void main_menu::Form_Load() {
    core::init_globals();

    // The screen fills the display: W and H in twips.
    const int W = platform::screen_width_twips();
    const int H = platform::screen_height_twips();
    setGeometry(0, 0, to_pixels(W), to_pixels(H));

    const double picture_width = std::lround(0.8 * W);
    place(Picture1, W - picture_width, 0, picture_width, H);
    Picture1->setFontFace(platform::kKaiFace, std::floor(W / twips_per_pixel * 27.0 / 640.0));

    const double label_width = W - picture_width;
    const double label_height = std::lround(0.2 * H);
    place(Label1, std::lround(0.15 * label_width), 0, label_width, label_height);
    platform::set_widget_font(Label1, platform::kKaiFace, Picture1->FontSize());

    const int k = static_cast<int>(std::lround(label_width / 4));
    const int T = static_cast<int>(label_height);
    Set_num_key(number_div, k, T + 1, k, k);
    Set_num_key(number_mul, 2 * k, T + 1, k, k);
    Set_num_key(number_de, 3 * k, T + 1, k, k);
    const int rows[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            QPushButton* key = number_key[rows[r][c]];
            key->setText(QString::number(rows[r][c]));
            Set_num_key(key, c * k, T + (r + 1) * k, k, k);
        }
    }
    const int plus_top = T + 1 + k;
    Set_num_key(number_in, 3 * k, plus_top, k, 2 * k);
    Set_num_key(number_enter, 3 * k, plus_top + 2 * k, k, 2 * k);
    Set_num_key(number_key[0], 0, T + 4 * k, 2 * k, k);
    Set_num_key(number_dot, 2 * k, T + 4 * k, k, k);

    const double manager_height = std::lround(0.3 * label_width);
    place(manager, 0, H - manager_height, label_width, manager_height);
    platform::set_widget_font(manager, platform::kKaiFace, std::floor(W / twips_per_pixel * 20.0 / 800.0));

    // The menu area stays readable over the label's right edge.
    Picture1->raise();

    menu_state = QStringLiteral("0");
    key_input.clear();
    Label1->clear();
    platform::set_cursor_pos(W / twips_per_pixel, H / twips_per_pixel);

    core::load_settings();
    record_files = QStringList{QString()};
    wmpMain->setGeometry(0, 0, 0, 0);
    loaded_ = true;
}

void main_menu::Set_num_key(QPushButton* key, int left, int top, int width, int height) {
    place(key, left, top, width, height);
    platform::set_widget_font(key, platform::kMingFace, this->width() * 12.0 / 640.0);
}

void main_menu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Form_Activate();
}

void main_menu::Form_Activate() {
    Picture1->setFocus();
    Timer1.start();
    show_main_menu();
}

void main_menu::Timer1_Timer() {
    Picture1->setFocus();
}

void main_menu::start_singing() {
    key_input.clear();
    Label1->clear();
    Timer1.stop();
    {
        playback::player singing;
        singing.setWindowModality(Qt::ApplicationModal);
        singing.showFullScreen();
        platform::show_modal(singing);
    }
    Form_Activate();
}

void main_menu::manager_Click() {
    if (!manager_opener()) return;
    Timer1.stop();
    manager_opener()(*this);
    Form_Activate();
}

void main_menu::Picture1_KeyPress(int16_t key) {
    if (menu_state.isEmpty()) return;
    switch (menu_state[0].unicode()) {
        case u'0':
            show_main_menu_do(key);
            break;
        case u'1':
            if (menu_state == u"10") {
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
        default:
            break;  // a state without a handler ignores its keys
    }
}

void main_menu::show_main_menu() {
    Picture1->Cls();
    for (const char16_t* line : {u"   主目錄", u"1.字數點歌", u"2.歌星點歌", u"3.曲目編號點歌", u"4.刪除點歌",
                                 u"5.插播", u"6.開始唱歌", u"7.錄音檔", u"0.關機"}) {
        Picture1->Print(QString::fromUtf16(line));
    }
    menu_state = QStringLiteral("0");
    key_input.clear();
    Label1->clear();
}

void main_menu::show_main_menu_do(int16_t key) {
    if (key >= 42 && key <= 57) {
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
    } else if (key_input == u"0") {
        shutdown_set();
    } else {
        key_input.clear();
    }
}

bool main_menu::edit_key_input(int16_t key) {
    if (platform::is_digit_key(key)) {
        key_input += QChar(key);
    } else if (key == platform::kKeyDot) {
        key_input.chop(1);
    } else {
        return false;
    }
    Label1->setText(key_input);
    return true;
}

bool main_menu::step_page(int16_t key) {
    auto& page = m1().page_no;
    if (key == platform::kKeyMinus && page > 1) {
        --page;
        return true;
    }
    if (key == platform::kKeyPlus && page < m1().max_page) {
        ++page;
        return true;
    }
    return false;
}

void main_menu::show_numbered_page(int16_t page, int rows, const std::function<QString(int index)>& row_text,
                                   const QString& heading) {
    platform::TextCanvas& area = *Picture1;
    area.Cls();
    const double SH = area.ScaleHeight();
    const double row_height = SH / 14;
    for (int i = 1; i <= rows; ++i) {
        const int n = rows * (page - 1) + (i - 1);
        area.setCurrentX(0);
        area.setCurrentY(static_cast<int>(std::lround((i - 1) * row_height)));
        area.Print(QStringLiteral("%1.").arg(n + 1, 3, 10, QLatin1Char('0')) + row_text(n));
    }
    area.setCurrentX(0);
    area.setCurrentY(static_cast<int>(std::lround(SH - 1.3 * row_height)));
    area.Tab(2);
    area.Print(QStringLiteral("第 %1 頁 選\"0\"可回主選單").arg(page));
    if (heading.isNull()) return;
    area.setCurrentX(0);
    area.setCurrentY(static_cast<int>(std::lround(SH - 3.5 * row_height)));
    area.Print(heading);
}

void main_menu::show_song_list_page(int16_t page, const QString& heading) {
    show_numbered_page(
        page, 10,
        [](int n) {
            const auto& table = m1().song_table;
            return n < table.size() ? table[n].label : QString();
        },
        heading);
}

bool main_menu::order_song_table_row(const QString& row_text, const std::function<void()>& redraw) {
    const int row = row_text.toInt();
    const auto& table = m1().song_table;
    if (row < 1 || row > table.size()) return false;
    const QString label = table[row - 1].label;
    if (table[row - 1].number.isEmpty() || core::queue_song(table[row - 1].number) < 0) return false;
    redraw();
    Picture1->Print(QStringLiteral("成功點入:") + label + QStringLiteral("...."));
    key_input.clear();
    Label1->clear();
    return true;
}

void main_menu::show_bar_page(int16_t page, const std::function<QString(int index)>& row_text) {
    platform::TextCanvas& area = *Picture1;
    area.Cls();
    const double SH = area.ScaleHeight();
    const int SW = area.ScaleWidth();
    const int R = m1().lines_per_page;
    const double band = SH / (R + 2);
    for (int i = 1; i <= R; ++i) {
        const int y = static_cast<int>(std::lround(band * i + 1));
        area.FillBox(0, y, SW, y + 10, platform::bgr_color(0x00FF00));
        const int text_y = static_cast<int>(std::lround(y - 1.5 * SH / (2 * (R + 2))));
        area.setCurrentX(0);
        area.setCurrentY(text_y);
        area.Print(QString::number(i) + QLatin1Char('.'));
        area.setCurrentX(0);
        area.setCurrentY(text_y);
        const QString text = row_text((page - 1) * R + i - 1);
        if (!text.isEmpty()) {
            area.Tab(3);
            area.Print(text);
        }
    }
    const int y = static_cast<int>(std::lround(band * (R + 1) + 1));
    area.setCurrentX(0);
    area.setCurrentY(static_cast<int>(std::lround(y - 1.6 * SH / (2 * (R + 2)))));
    area.Tab(5);
    area.Print(QStringLiteral("第 %1 頁").arg(page));
}

void main_menu::use_list_captions() {
    number_de->setText(QStringLiteral("上頁"));
    number_in->setText(QStringLiteral("下頁"));
    number_enter->setText(QStringLiteral("確定"));
    number_dot->setText(QStringLiteral("C"));
}

}  // namespace menu
