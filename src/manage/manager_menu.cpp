#include "manage/manager_menu.h"

#include "core/module1.h"
#include "manage/batch_registe.h"
#include "manage/catalog_print.h"
#include "manage/manager_pin.h"
#include "manage/manager_song_statu.h"
#include "manage/singer_modify.h"
#include "manage/song_add.h"
#include "manage/song_modify.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/screen.h"

namespace manage {

namespace {

constexpr int kDesignWidth = 5520;  // twips
constexpr int kDesignHeight = 3864;
constexpr double kCaptionPoints = 12;
constexpr double kHintPoints = 9;

}  // namespace

manager_menu::manager_menu(std::function<void()> end_program, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      end_program_(std::move(end_program)) {
    setWindowTitle(QStringLiteral("Zintar's Karaoke Manager Mode"));
    platform::place_in_twips(this, 0, 0, kDesignWidth, kDesignHeight);

    // Captions are 12 pt; the left column is wide enough for the longest one on one line.
    auto button = [this](QWidget* parent, const QString& caption, const char* name, int left, int top,
                         int width) {
        auto* made = designed_.add(new QPushButton(caption, parent), left, top, width, 495, kCaptionPoints);
        made->setObjectName(QString::fromLatin1(name));
        made->setAutoDefault(false);
        return made;
    };
    Song_Add = button(this, QStringLiteral("新增歌曲"), "Song_Add", 120, 120, 2160);
    Song_modify_by_singer =
        button(this, QStringLiteral("修改刪除歌曲資料"), "Song_modify_by_singer", 120, 720, 2160);
    Command3 = button(this, QStringLiteral("修改刪除歌手資料"), "Command3", 120, 1320, 2160);
    Command4 = button(this, QStringLiteral("查看曲目數狀況"), "Command4", 120, 1920, 2160);
    batch_reg = button(this, QStringLiteral("批次登錄"), "batch_reg", 120, 2520, 2160);

    Frame1 = designed_.add(new QGroupBox(QStringLiteral("條件列印功能"), this), 2400, 60, 3000, 1980,
                           kCaptionPoints);
    Label1 = designed_.add(new QLabel(QStringLiteral("從"), Frame1), 90, 420, 240, 360, kCaptionPoints);
    print_start_date = designed_.add(new QLineEdit(Frame1), 330, 390, 1400, 390, kCaptionPoints);
    print_start_date->setObjectName(QStringLiteral("print_start_date"));
    keyword = designed_.add(new QLineEdit(Frame1), 1800, 390, 1110, 390, kCaptionPoints);
    keyword->setObjectName(QStringLiteral("keyword"));
    Label2 =
        designed_.add(new QLabel(QStringLiteral("起開始列印"), Frame1), 330, 840, 1400, 300, kHintPoints);
    Label3 =
        designed_.add(new QLabel(QStringLiteral("請輸入關建字"), Frame1), 1800, 840, 1110, 300, kHintPoints);
    print_new = button(Frame1, QStringLiteral("條件列印"), "print_new", 750, 1320, 1500);
    print_all = button(this, QStringLiteral("列印全部目錄"), "print_all", 3000, 2220, 1800);
    Command1 = button(this, QStringLiteral("回主目錄"), "Command1", 600, 3180, 1800);
    Command2 = button(this, QStringLiteral("離開點歌系統"), "Command2", 3000, 3180, 1800);

    connect(Song_Add, &QPushButton::clicked, this, &manager_menu::Song_Add_Click);
    connect(Song_modify_by_singer, &QPushButton::clicked, this, &manager_menu::Song_modify_by_singer_Click);
    connect(Command3, &QPushButton::clicked, this, &manager_menu::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &manager_menu::Command4_Click);
    connect(batch_reg, &QPushButton::clicked, this, &manager_menu::batch_reg_Click);
    connect(print_new, &QPushButton::clicked, this, &manager_menu::print_new_Click);
    connect(print_all, &QPushButton::clicked, this, &manager_menu::print_all_Click);
    connect(Command1, &QPushButton::clicked, this, &manager_menu::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &manager_menu::Command2_Click);
    Form_Load();
}

void manager_menu::Form_Load() {
    core::init_globals();
    print_start_date->setText(today_text());
    designed_.scale(this, static_cast<float>(0.8 * platform::screen_width_twips() / kDesignWidth));
    center_on_screen(this);
}

void manager_menu::Song_Add_Click() {
    manage::Song_Add window(this);
    platform::show_modal(window);
}

void manager_menu::Song_modify_by_singer_Click() {
    song_modify window(this);
    platform::show_modal(window);
}

void manager_menu::Command3_Click() {
    singer_modify window(this);
    platform::show_modal(window);
}

void manager_menu::Command4_Click() {
    manager_song_statu window(this);
    platform::show_modal(window);
}

void manager_menu::batch_reg_Click() {
    batch_registe window(this);
    platform::show_modal(window);
}

void manager_menu::print_new_Click() {
    print_condition_Click();
}

void manager_menu::print_all_Click() {
    print_whole_catalog(this);
}

void manager_menu::print_condition_Click() {
    print_by_condition(this, print_start_date->text(), keyword->text());
}

void manager_menu::Command1_Click() {
    close();
}

void manager_menu::Command2_Click() {
    if (platform::msg_box(kLeaveQuestion, platform::Buttons::YesNo) != platform::Answer::Yes) return;
    if (end_program_) end_program_();
    close();
}

void open_manager_mode(QWidget* owner, ManagerPinGate& gate, const std::function<void()>& end_program) {
    if (!gate.admit(owner)) return;
    manager_menu hub(end_program, owner);
    platform::show_modal(hub);
}

}  // namespace manage
