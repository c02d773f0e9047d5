/*
 * Builds the registration window and carries one song at a time from its boxes into the catalog.
 * Picking a list entry sets that list's picked flag; once both flags are set, make_song_code asks
 * for the next free number and shows it. add_do_Click checks the entries, settles the singer, and
 * then registers the song or hands a repeated title to song_add_same. Both ways end in
 * reset_for_next_song, while an entry that fails a check stays in place for correction.
 */
#include "manage/song_add.h"

#include <QDate>
#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/registration.h"
#include "manage/singer_picker.h"
#include "manage/song_add_same.h"
#include "manage/song_number.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/screen.h"

namespace manage {

namespace {

// Positions and sizes are in twips, 1440 to the inch, so 4680 is 3.25 inches; Form_Load scales
// them to the screen.
constexpr int kDesignWidth = 4680;  // twips
constexpr int kDesignHeight = 3540;
constexpr double kLabelPoints = 11.4;
constexpr double kKindLabelPoints = 9.6;
constexpr double kHintPoints = 8.4;
constexpr double kButtonPoints = 14.4;

// Accepts ASCII digits alone, once blanks at both ends are dropped: " 0123 " passes, while an
// empty text, "-5" and "12a" fail.
bool is_whole_number(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return digits.match(text.trimmed()).hasMatch();
}

}  // namespace

Song_Add::Song_Add(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("新增歌曲"));
    platform::place_in_twips(this, 0, 0, kDesignWidth, kDesignHeight);
    // A label starts 30 below its row's top and is 330 high, so it ends level with the 360 high
    // box beside it.
    auto label = [this](const QString& caption, int top, double points) {
        return designed_.add(new QLabel(caption, this), 120, top + 30, 1050, 330, points);
    };
    auto box = [this](const char* name, int top, int width) {
        auto* made = designed_.add(new QLineEdit(this), 1200, top, width, 360, kLabelPoints);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    auto list = [this](const char* name, int top, int width) {
        auto* made = designed_.add(new QComboBox(this), 1200, top, width, 360, kLabelPoints);
        made->setObjectName(QString::fromLatin1(name));
        // Leaving a list has to refresh the number, and eventFilter turns its FocusOut into the
        // matching LostFocus call.
        made->installEventFilter(this);
        return made;
    };
    auto button = [this](const QString& caption, const char* name, int left, int top, int width, int height,
                         double points) {
        auto* made = designed_.add(new QPushButton(caption, this), left, top, width, height, points);
        made->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so Enter in a line edit could press one of
        // them. With that off, Enter in the file box is left to eventFilter.
        made->setAutoDefault(false);
        return made;
    };

    lb_song_build_date = label(QStringLiteral("建檔日期"), 90, kLabelPoints);
    song_build_date = box("song_build_date", 90, 1320);
    lb_date_struct = designed_.add(new QLabel(this), 2580, 60, 2040, 450, kHintPoints);
    lb_song_kind = label(QStringLiteral("曲目種類"), 540, kKindLabelPoints);
    song_kind = list("song_kind", 540, 1500);
    lb_song_text_count = label(QStringLiteral("字數"), 930, kLabelPoints);
    song_text_count = list("song_text_count", 930, 900);
    lb_song_code = label(QStringLiteral("曲目編號"), 1320, kLabelPoints);
    song_code = box("song_code", 1320, 1500);
    song_code->setReadOnly(true);
    song_code->installEventFilter(this);
    lb_song_name = label(QStringLiteral("曲目名"), 1710, kLabelPoints);
    song_name = box("song_name", 1710, 3300);
    lb_singer_name = label(QStringLiteral("演唱者"), 2100, kLabelPoints);
    singer_name = box("singer_name", 2100, 2400);
    check_singr_name = button(QStringLiteral("選擇"), "check_singr_name", 3660, 2100, 840, 360, kLabelPoints);
    lb_song_location = label(QStringLiteral("檔案位置"), 2490, kLabelPoints);
    song_location = box("song_location", 2490, 2400);
    song_location->installEventFilter(this);
    Command1 = button(QStringLiteral("瀏覽"), "Command1", 3660, 2490, 840, 360, kLabelPoints);
    add_do = button(QStringLiteral("存"), "add_do", 1200, 2940, 1200, 480, kButtonPoints);
    forget_it = button(QStringLiteral("算了"), "forget_it", 2760, 2940, 1200, 480, kButtonPoints);

    // QComboBox::activated fires for the manager's choice and not for setCurrentIndex, so
    // refilling the lists cannot set a picked flag. The Click call comes first because the
    // LostFocus call reads the flag, which shows the number at once.
    connect(song_kind, &QComboBox::activated, this, [this] {
        song_kind_Click();
        song_kind_LostFocus();
    });
    connect(song_text_count, &QComboBox::activated, this, [this] {
        song_text_count_Click();
        song_text_count_LostFocus();
    });
    connect(Command1, &QPushButton::clicked, this, &Song_Add::Command1_Click);
    connect(check_singr_name, &QPushButton::clicked, this, &Song_Add::check_singr_name_Click);
    connect(add_do, &QPushButton::clicked, this, &Song_Add::add_do_Click);
    connect(forget_it, &QPushButton::clicked, this, &Song_Add::forget_it_Click);
    Form_Load();
    // Both flags are still false here, so the number box starts empty and disabled.
    make_song_code();
}

// Does not touch the picked flags: a caller that empties the lists after a pick has to clear them
// too, as reset_for_next_song does, or they would claim a choice that is gone.
void Song_Add::Form_Load() {
    song_build_date->setText(today_text());
    song_kind->clear();
    song_kind->addItems(kind_entries());
    song_kind->setCurrentIndex(-1);
    song_text_count->clear();
    // Readers take the entry's text and not its position: the entry at index 6 reads "7" and means
    // a length of 7.
    for (int n = 1; n <= 30; ++n) song_text_count->addItem(QString::number(n));
    song_text_count->setCurrentIndex(-1);
    lb_date_struct->setText(QStringLiteral("YYYY/MM/DD\nex:今天就設成:") + today_text());
    if (scaled_) return;  // already at its width: the factor would be 1
    scaled_ = true;
    // Makes the window 70% of the screen's width: on a screen 28800 twips wide the factor is 20160
    // / 4680, about 4.3.
    designed_.scale(this, static_cast<float>(0.7 * platform::screen_width_twips() / kDesignWidth));
    center_on_screen(this);
}

// Focus events are acted on and then passed on, since the controls need them too. Enter in the
// file box is consumed, even when the box is empty and nothing is saved.
bool Song_Add::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == song_kind) song_kind_LostFocus();
        if (watched == song_text_count) song_text_count_LostFocus();
    } else if (event->type() == QEvent::FocusIn && watched == song_code) {
        song_code_GotFocus();
    } else if (event->type() == QEvent::KeyPress && watched == song_location) {
        const int16_t key = platform::key_code_of(*static_cast<QKeyEvent*>(event));
        if (key == platform::kKeyEnter) {
            song_location_KeyPress(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Song_Add::song_kind_Click() {
    kind_picked_ = song_kind->currentIndex() >= 0;
}

void Song_Add::song_text_count_Click() {
    count_picked_ = song_text_count->currentIndex() >= 0;
}

void Song_Add::song_kind_LostFocus() {
    make_song_code();
}

void Song_Add::song_text_count_LostFocus() {
    make_song_code();
}

void Song_Add::make_song_code() {
    const bool ready = kind_picked_ && count_picked_;
    lb_song_code->setEnabled(ready);
    song_code->setEnabled(ready);
    if (!ready) {
        song_code->clear();
        return;
    }
    // The kind is the single digit its entry starts with: "3..." gives 3, and an entry starting
    // with a letter would give 0. add_do_Click and new_song_of read the lists the same way and
    // must stay in step.
    const auto kind = static_cast<int16_t>(song_kind->currentText().left(1).toInt());
    const auto length = static_cast<int16_t>(song_text_count->currentText().toInt());
    // The number this song will most likely get; registration takes the next free one if another room
    // takes this one first.
    song_code->setText(core::next_song_number(kind, length));
}

void Song_Add::song_code_GotFocus() {
    song_name->setFocus();
}

void Song_Add::Command1_Click() {
    const QString chosen = platform::prompter().open_file(QStringLiteral("選擇檔案"));
    if (!chosen.isEmpty()) dialog_file_ = chosen;
    song_location->setText(dialog_file_);
}

void Song_Add::song_location_KeyPress(int16_t key) {
    if (key == platform::kKeyEnter && !song_location->text().isEmpty()) add_do_Click();
}

void Song_Add::check_singr_name_Click() {
    song_add_check_singer_name picker(*singer_name, this);
    platform::show_modal(picker);
}

void Song_Add::add_do_Click() {
    if (!registration_date(song_build_date->text()).isValid()) {
        platform::msg_box(QStringLiteral("請指定好日期"));
        return;
    }
    // The number box holds a number only while both lists are picked; a number left from an earlier
    // save is never used again.
    if (!kind_picked_) {
        platform::msg_box(QStringLiteral("請選好種類"));
        return;
    }
    if (!count_picked_) {
        platform::msg_box(QStringLiteral("請選好字數"));
        return;
    }
    if (song_code->text().isEmpty() || !is_whole_number(song_code->text())) {
        platform::msg_box(QStringLiteral("請輸入正確的曲目編號"));
        return;
    }
    if (song_name->text().isEmpty()) {
        platform::msg_box(QStringLiteral("請輸入正確的曲目名"));
        return;
    }
    const QString location = song_location->text().trimmed();
    if (core::file_exists(location) != core::kTrue) {
        platform::msg_box(QStringLiteral("您所指定的檔案並不存在ㄛ!"));
        return;
    }

    // Comes after the other checks because it may register a new singer, and a song turned down
    // for its date or file should not leave one behind. It reports its own failure, so a negative
    // code needs no further message.
    const int32_t singer_code = singer_code_for_save(*singer_name, this);
    if (singer_code < 0) return;

    const auto kind = static_cast<int16_t>(song_kind->currentText().left(1).toInt());
    const auto length = static_cast<int16_t>(song_text_count->currentText().toInt());
    // Being at the end right after opening means no song has this title and length. Otherwise the
    // set stands on the first match, which the message names; song_add_same repeats the lookup to
    // list them all.
    auto same = songs_with_title(song_name->text().trimmed(), length);
    if (same->Eof()) {
        same->Close();
        const QString shown = song_code->text().trimmed();
        const QString given = core::register_song(kind, song_name->text(), length, singer_code,
                                                  song_build_date->text(), location, shown);
        platform::msg_box(saved_message(QStringLiteral("存入ok! 請進行下一首曲的建檔作業"), shown, given));
    } else {
        // The values are copied out before the set is closed, and it is closed before the message
        // and the window start waiting for the manager.
        const QString title = same->Fields(QStringLiteral("song_name")).Value().toString();
        const QString number = same->Fields(QStringLiteral("song_num")).Value().toString();
        const int32_t earlier_singer = same->Fields(QStringLiteral("song_singer_code")).Value().toInt();
        same->Close();
        platform::msg_box(title + QStringLiteral("與編號") + number + u',' +
                          core::singer_name_of(earlier_singer) +
                          QStringLiteral(",類似曲名. 請修改或取消登錄!!"));
        // Both members must be set before the window is made, because its constructor copies them
        // along with the boxes.
        New_Song_Code = song_code->text().trimmed();
        New_Song_Singer_Code = singer_code;
        song_add_same resolution(*this);
        platform::show_modal(resolution);
    }
    // Also reached when the manager dropped the new song in song_add_same.
    reset_for_next_song();
}

// The old number may stay visible for a moment, but the cleared flags already keep add_do_Click
// from using it. With the focus on the kind list, leaving that list runs make_song_code, which
// empties the box.
void Song_Add::reset_for_next_song() {
    kind_picked_ = false;
    count_picked_ = false;
    Form_Load();
    song_name->clear();
    song_kind->setFocus();
}

void Song_Add::forget_it_Click() {
    close();
}

}  // namespace manage
