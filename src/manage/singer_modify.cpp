/*
 * Edits singer records from one window, with the database reached through the core catalog
 * functions. The picker writes its choice straight into the name box, the sex list and
 * singer_code, and this shared state is what the change and delete handlers then work from. Both
 * first look singer_code up again through chosen_singer_name, so a stale or unset code ends in a
 * message. Adding needs no choice and does not touch singer_code, so a change made right after an
 * addition still goes to the singer picked before.
 */
#include "manage/singer_modify.h"

#include "core/catalog/singers.h"
#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/registration.h"
#include "manage/singer_picker.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/screen.h"

using core::m1;

namespace manage {

namespace {

constexpr int kDesignWidth = 4200;  // twips
constexpr int kDesignHeight = 2200;
constexpr double kPoints = 10;

const QString kChooseFirst = QStringLiteral("請先按\"找\"鍵來確定輸入的歌手名稱");
// Ends with an opening quotation mark: the callers append the action's name and then the closing
// mark with the last word.
const QString kRepeatedName = QStringLiteral("歌手名有重覆, 請修正後再執行\"");

}  // namespace

singer_modify::singer_modify(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("歌手資料管理"));
    platform::place_in_twips(this, 0, 0, kDesignWidth, kDesignHeight);
    auto button = [this](const QString& caption, const char* name, int left, int top, int width) {
        auto* made = designed_.add(new QPushButton(caption, this), left, top, width, 480, kPoints);
        made->setObjectName(QString::fromLatin1(name));
        // In a dialog an auto-default button is pressed by Enter, so without this Enter in the
        // name box could set off one of the actions.
        made->setAutoDefault(false);
        return made;
    };
    Label2 = designed_.add(new QLabel(QStringLiteral("歌手名稱"), this), 120, 180, 1200, 330, kPoints);
    singer_name = designed_.add(new QLineEdit(this), 1380, 150, 1800, 390, kPoints);
    singer_name->setObjectName(QStringLiteral("singer_name"));
    singer_search = button(QStringLiteral("找"), "singer_search", 3300, 105, 780);
    Label3 = designed_.add(new QLabel(QStringLiteral("歌手性別"), this), 120, 750, 1200, 330, kPoints);
    singer_sex = designed_.add(new QComboBox(this), 1380, 720, 1800, 390, kPoints);
    singer_sex->setObjectName(QStringLiteral("singer_sex"));
    singer_insert = button(QStringLiteral("新增"), "singer_insert", 120, 1500, 900);
    singer_modify_do = button(QStringLiteral("修改"), "singer_modify_do", 1110, 1500, 900);
    delete_do = button(QStringLiteral("刪除"), "delete_do", 2100, 1500, 900);
    Command1 = button(QStringLiteral("離開"), "Command1", 3090, 1500, 900);

    connect(singer_search, &QPushButton::clicked, this, &singer_modify::singer_search_Click);
    connect(singer_insert, &QPushButton::clicked, this, &singer_modify::singer_insert_Click);
    connect(singer_modify_do, &QPushButton::clicked, this, &singer_modify::singer_modify_do_Click);
    connect(delete_do, &QPushButton::clicked, this, &singer_modify::delete_do_Click);
    connect(Command1, &QPushButton::clicked, this, &singer_modify::Command1_Click);
    Form_Load();
}

void singer_modify::Form_Load() {
    singer_sex->addItems(sex_entries());
    // A combo box selects its first entry when an empty one is filled, so this must come after
    // addItems. With -1 the user has to choose a sex before anything is stored.
    singer_sex->setCurrentIndex(-1);
    designed_.scale(this, static_cast<float>(0.4 * platform::screen_width_twips() / kDesignWidth));
    center_on_screen(this);
}

void singer_modify::singer_search_Click() {
    // The picker keeps references to the two controls and to singer_code, all members of this
    // window, which outlives it. If it is closed without a choice, the three keep their values.
    singer_modify_check_singer picker(*singer_name, *singer_sex, singer_code, this);
    platform::show_modal(picker);
}

// `except` is the code whose own name does not count as taken. When singer 7 is changed with only
// a new sex, 7 is passed and the unchanged name is accepted; another singer of that name still
// blocks it.
bool singer_modify::name_is_acceptable(const QString& name, int32_t except, const QString& action) const {
    if (name.isEmpty()) {
        platform::msg_box(QStringLiteral("請輸入合法的歌手名"));
        return false;
    }
    if (core::singer_name_taken(m1().db_path, name, except)) {
        platform::msg_box(kRepeatedName + action + QStringLiteral("\"功能"));
        return false;
    }
    return true;
}

void singer_modify::singer_insert_Click() {
    if (singer_sex->currentIndex() < 0) {
        platform::msg_box(QStringLiteral("請選好歌手性別"));
        return;
    }
    const QString name = singer_name->text().trimmed();
    // Singer codes start at 1: no singer is excepted.
    if (!name_is_acceptable(name, 0, QStringLiteral("新增"))) return;
    // Another room may register the name in the same moment: it is a repeated name then too.
    if (!core::register_singer(name, static_cast<int16_t>(singer_sex->currentIndex())).created) {
        platform::msg_box(kRepeatedName + QStringLiteral("新增") + QStringLiteral("\"功能"));
        return;
    }
    platform::msg_box(QStringLiteral("新增歌手資料,") + singer_name->text() + QStringLiteral(",完成"));
}

// Reads the record afresh each time instead of relying on the name box. The initial code 0 finds
// nobody, as codes start at 1, and neither does the code of a singer deleted in the meantime.
std::optional<QString> singer_modify::chosen_singer_name() const {
    std::optional<QString> name;
    if (const auto singer = core::singer_by_code(m1().db_path, singer_code)) name = singer->name;
    if (!name) platform::msg_box(kChooseFirst);
    return name;
}

void singer_modify::singer_modify_do_Click() {
    // Only the existence of the singer matters here; the stored name is dropped, since the new one
    // comes from the name box.
    if (!chosen_singer_name()) return;
    // Only the three sexes of the list are ever stored.
    if (singer_sex->currentIndex() < 0) {
        platform::msg_box(QStringLiteral("請選好歌手性別"));
        return;
    }
    const QString name = singer_name->text().trimmed();
    if (!name_is_acceptable(name, singer_code, QStringLiteral("修改"))) return;
    core::update_singer(m1().db_path, {singer_code, name, static_cast<int16_t>(singer_sex->currentIndex())});
    platform::msg_box(QStringLiteral("修歌手資料,") + singer_name->text() + QStringLiteral(",完成"));
}

void singer_modify::delete_do_Click() {
    // The question shows this stored name, not the text in the box, so the user confirms the
    // record that singer_code really points to.
    const std::optional<QString> stored = chosen_singer_name();
    if (!stored) return;
    const qlonglong song_count = core::count_songs_of_singer(m1().db_path, singer_code);
    QString question = QStringLiteral("請問是否真的要幹掉") + *stored + QStringLiteral("這筆資料?");
    if (song_count > 0) {
        // The warning goes in front of the question. With 3 songs the box first says that 3 songs
        // will lose their singer, then asks on a new line whether to delete.
        question = *stored + QStringLiteral("還有 ") + QString::number(song_count) +
                   QStringLiteral(" 首歌, 刪除之後這些歌就找不到演唱者了!\n") + question;
    }
    if (platform::msg_box(question, platform::Buttons::YesNo) != platform::Answer::Yes) return;
    core::delete_singer(m1().db_path, singer_code);
    platform::msg_box(QStringLiteral("刪除歌手資料,") + singer_name->text() + QStringLiteral(",完成"));
    // singer_code keeps the deleted code. A second press of delete then finds no singer under it
    // and asks for a new search.
    singer_name->clear();
}

void singer_modify::Command1_Click() {
    close();
}

}  // namespace manage
