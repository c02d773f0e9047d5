/*
 * Builds the song editing dialog and carries out its searches, saves and deletions on the catalog
 * at m1().db_path. A search fills List1 and found_song_nums in step; a double-click turns the
 * row's position into a song number, reads that song again and copies it into the edit controls.
 * From then on current_song_num names the row that saving and deleting act on, whatever the list
 * shows. Handlers only set song_chosen; the timer polls it and opens or closes the edit area.
 * Edits stay in the controls until key_modify_Click has passed its checks and calls update_song.
 */
#include "manage/song_modify.h"

#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/song_date.h"
#include "manage/singer_picker.h"
#include "manage/song_number.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/screen.h"
#include "playback/small_view.h"

using core::m1;

namespace manage {

namespace {

// Form_Load divides the screen width by this to get the scale factor, so all positions in the
// constructor are in units of a dialog 9600 wide.
constexpr int kDesignWidth = 9600;  // twips
constexpr int kDesignHeight = 5640;
constexpr double kPoints = 9;
// Added to top after each row: starting from 420, the five rows begin at 420, 900, 1380, 1860 and
// 2340.
constexpr int kRow = 480;  // rows of the edit area

}  // namespace

// Every control and connection is made before Form_Load runs at the end, because it fills the
// combo boxes, scales what designed_ has collected and starts the timer.
song_modify::song_modify(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("歌曲資料新增修改"));
    platform::place_in_twips(this, 0, 0, kDesignWidth, kDesignHeight);
    // A caption starts 30 lower than its box and is 30 shorter, so both end on the same line: for
    // top 510, 540 + 330 and 510 + 360 are both 870.
    auto label = [this](QWidget* parent, const QString& caption, int left, int top, int width) {
        return designed_.add(new QLabel(caption, parent), left, top + 30, width, 330, kPoints);
    };
    auto box = [this](QWidget* parent, const char* name, int left, int top, int width) {
        auto* made = designed_.add(new QLineEdit(parent), left, top, width, 360, kPoints);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    auto button = [this](QWidget* parent, const QString& caption, const char* name, int left, int top,
                         int width) {
        auto* made = designed_.add(new QPushButton(caption, parent), left, top, width, 420, kPoints);
        made->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so Enter in a line edit could press one of
        // them. With this off, Enter while typing starts no search, save or deletion.
        made->setAutoDefault(false);
        return made;
    };

    // Search on the left, the edit area on the right, the results across the whole width below, so
    // that a title of thirty characters and its singer stand on one line.
    Label1 = label(this, QStringLiteral("請輸入搜尋條件"), 120, 90, 2400);
    lb_keyword_singer = label(this, QStringLiteral("歌手名"), 120, 510, 1300);
    keyword_singer = box(this, "keyword_singer", 1440, 510, 2040);
    lb_keyword_song = label(this, QStringLiteral("歌曲名或編號"), 120, 930, 1300);
    keyword_song = box(this, "keyword_song", 1440, 930, 2040);
    key_search = button(this, QStringLiteral("搜尋"), "key_search", 1440, 1380, 900);
    key_exit = button(this, QStringLiteral("離開"), "key_exit", 2580, 1380, 900);

    data_area =
        designed_.add(new QGroupBox(QStringLiteral("資料修改區"), this), 3720, 60, 5760, 3000, kPoints);
    data_area->setObjectName(QStringLiteral("data_area"));
    int top = 420;
    lb_song_name = label(data_area, QStringLiteral("曲名"), 120, top, 800);
    song_name = box(data_area, "song_name", 960, top, 4680);
    top += kRow;
    lb_song_kind = label(data_area, QStringLiteral("種類"), 120, top, 800);
    song_kind = designed_.add(new QComboBox(data_area), 960, top, 1400, 360, kPoints);
    song_kind->setObjectName(QStringLiteral("song_kind"));
    lb_song_text_count = label(data_area, QStringLiteral("字數"), 2460, top, 600);
    song_text_count = designed_.add(new QComboBox(data_area), 3060, top, 900, 360, kPoints);
    song_text_count->setObjectName(QStringLiteral("song_text_count"));
    lb_song_num = label(data_area, QStringLiteral("編號"), 4080, top, 600);
    song_num = box(data_area, "song_num", 4680, top, 960);
    // Display only: saving and deleting take the number from current_song_num, not from this box.
    song_num->setReadOnly(true);
    top += kRow;
    lb_song_build_date = label(data_area, QStringLiteral(" 建檔日"), 120, top, 800);
    song_build_date = box(data_area, "song_build_date", 960, top, 1400);
    lb_singer_name = label(data_area, QStringLiteral("歌手"), 2460, top, 600);
    singer_name = box(data_area, "singer_name", 3060, top, 1560);
    // The button is 420 high and the box 360, so starting 30 higher centres it on the row.
    key_singer = button(data_area, QStringLiteral("找"), "key_singer", 4740, top - 30, 900);
    top += kRow;
    lb_song_location = label(data_area, QStringLiteral("檔案位置"), 120, top, 800);
    song_location = box(data_area, "song_location", 960, top, 3660);
    key_location = button(data_area, QStringLiteral("找"), "key_location", 4740, top - 30, 900);
    top += kRow;
    view_file = button(data_area, QStringLiteral("預覽"), "view_file", 960, top, 1200);
    key_modify = button(data_area, QStringLiteral("存檔"), "key_modify", 2400, top, 1200);
    key_delete = button(data_area, QStringLiteral("刪除"), "key_delete", 3840, top, 1200);

    List1 = designed_.add(new QListWidget(this), 120, 3180, 9360, 2340, kPoints);
    List1->setObjectName(QStringLiteral("List1"));

    connect(key_search, &QPushButton::clicked, this, &song_modify::key_search_Click);
    connect(key_exit, &QPushButton::clicked, this, &song_modify::key_exit_Click);
    // The lambda drops the item the signal carries; the handler works from the list's current row.
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { List1_DblClick(); });
    connect(key_singer, &QPushButton::clicked, this, &song_modify::key_singer_Click);
    connect(key_location, &QPushButton::clicked, this, &song_modify::key_location_Click);
    connect(view_file, &QPushButton::clicked, this, &song_modify::view_file_Click);
    connect(key_modify, &QPushButton::clicked, this, &song_modify::key_modify_Click);
    connect(key_delete, &QPushButton::clicked, this, &song_modify::key_delete_Click);
    connect(&Timer1, &QTimer::timeout, this, &song_modify::Timer1_Timer);
    Form_Load();
}

// Meant to run once, from the constructor: a second call would append the combo box entries again.
void song_modify::Form_Load() {
    song_kind->addItems(kind_entries());
    // Length n sits at index n - 1. Loading subtracts the 1 and saving adds it back, so length 5
    // is index 4.
    for (int n = 1; n <= 30; ++n) song_text_count->addItem(QString::number(n));
    song_chosen = 0;
    // The cast keeps the fraction: a screen 14400 twips wide gives 1.5, where integer division
    // would give 1. Centring follows, since it needs the final size.
    designed_.scale(this, static_cast<float>(platform::screen_width_twips()) / kDesignWidth);
    center_on_screen(this);
    platform::Clock::set_interval(Timer1, 500);
    Timer1.start();
}

// Disabling the group box disables the controls inside it as well, so this one call covers the
// whole edit area.
void song_modify::Timer1_Timer() {
    data_area->setEnabled(song_chosen == 1);
}

// Also run by key_delete_Click to rebuild the list. The list and found_song_nums must be cleared
// and refilled together, because List1_DblClick uses a row's position as the index of its number.
void song_modify::key_search_Click() {
    List1->clear();
    found_song_nums.clear();
    song_chosen = 0;
    // The keyword matches the beginning of a title or of a song number, as its label says.
    const QString keyword = keyword_song->text();
    const QString singer_keyword = keyword_singer->text().trimmed();
    // The results come grouped by singer in the singers' order, each group in title order. A singer
    // without a name stands for every singer: its group (first, an empty name sorting before the
    // others) holds every song the keyword finds. The named singers' groups come from one statement, so
    // that whichever keyword is the narrower, its index finds the rows.
    QStringList entries;
    {
        // Lives to the end of the block, over the singer count, both searches and the name
        // lookups; the list widget is filled after it has ended.
        const core::ReadBatch one_snapshot(m1().db_path);
        const int nameless_singers = core::nameless_singers_from(m1().db_path, singer_keyword);
        if (nameless_singers > 0) {
            QStringList group;
            QStringList numbers;
            for (const core::FoundTitle& song : core::songs_from(m1().db_path, keyword)) {
                group << song.title + QStringLiteral(" -- ") + core::singer_name_of(song.singer_code);
                numbers << song.number;
            }
            // The group is read once and appended once for each nameless singer. With 2 such
            // singers and 3 matching songs, the list starts with 6 rows and found_song_nums with
            // the same 3 numbers twice.
            for (int n = 0; n < nameless_singers; ++n) {
                entries += group;
                found_song_nums += numbers;
            }
        }
        for (const core::FoundTitle& song :
             core::songs_of_singers_from(m1().db_path, singer_keyword, keyword)) {
            entries << song.title + QStringLiteral(" -- ") + song.singer;
            found_song_nums << song.number;
        }
    }
    List1->addItems(entries);
}

void song_modify::List1_DblClick() {
    const int p = List1->currentRow();
    // Without a current item the row is -1, so this test has to come before currentItem() is
    // dereferenced and before found_song_nums is indexed. A row can also be current without being
    // selected.
    if (p < 0 || p >= found_song_nums.size() || !List1->currentItem()->isSelected()) return;
    const std::optional<core::CatalogSong> song = core::song_by_number(m1().db_path, found_song_nums[p]);
    if (!song) return;  // deleted since the search
    // Set only after the read succeeded, so a song that is gone leaves the earlier choice and its
    // fields as they were.
    current_song_num = found_song_nums[p];
    song_chosen = 1;
    song_name->setText(song->title);
    const int kind = song->kind;
    // Index -1 leaves the box without a choice, and key_modify_Click refuses to save until one is
    // made. An unlisted kind is therefore not silently replaced by another.
    song_kind->setCurrentIndex(kind >= 0 && kind < song_kind->count() ? kind : -1);
    const int length = song->text_count;
    song_text_count->setCurrentIndex(length >= 1 && length <= song_text_count->count() ? length - 1 : -1);
    song_location->setText(song->location);
    singer_name->setText(core::singer_name_of(song->singer_code));
    song_num->setText(current_song_num);
    const QString stored_date = song->build_date;
    const QDate date = registration_date(stored_date);
    // A stored date that cannot be read is shown as it stands, and saving then asks for a valid
    // one.
    song_build_date->setText(date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : stored_date);
}

// Each check that fails returns before update_song, leaving the edits in the controls to be
// corrected.
void song_modify::key_modify_Click() {
    if (current_song_num.isEmpty()) return;
    if (!registration_date(song_build_date->text()).isValid()) {
        platform::msg_box(QStringLiteral("請指定好日期"));
        return;
    }
    if (song_name->text().isEmpty()) {
        platform::msg_box(QStringLiteral("請輸入正確的曲目名"));
        return;
    }
    // A song read with a kind or length outside the lists gets one chosen before it is stored.
    if (song_kind->currentIndex() < 0 || song_text_count->currentIndex() < 0) {
        platform::msg_box(QStringLiteral("請選好種類及字數"));
        return;
    }
    // The song's own number goes along so that saving it under its unchanged title is not taken
    // for a duplicate.
    if (const auto same = core::song_titled(m1().db_path, song_name->text(), current_song_num)) {
        const QString message = same->title + QStringLiteral("與編號") + same->number + u',' +
                                core::singer_name_of(same->singer_code) +
                                QStringLiteral(",同一曲名. 請修改後再存一次!!");
        platform::msg_box(message);
        return;
    }
    const int32_t singer_code = singer_code_for_save(*singer_name, this);
    if (singer_code < 0) return;
    // The combo indexes become catalog values again: the kind is the index itself, the length is
    // the index plus 1. The date is stored in the form song_date_text gives it, not as typed.
    core::update_song(m1().db_path,
                      {current_song_num, static_cast<int16_t>(song_kind->currentIndex()), song_name->text(),
                       static_cast<int16_t>(song_text_count->currentIndex() + 1), singer_code,
                       core::song_date_text(song_build_date->text()), song_location->text()});
}

// Asks two questions: No to the first ends the deletion, while No to the second still deletes the
// song and keeps its file.
void song_modify::key_delete_Click() {
    if (current_song_num.isEmpty()) return;
    using platform::Answer;
    using platform::Buttons;
    const QString named =
        QStringLiteral("是否要刪除編號") + current_song_num + u',' + core::song_name_of(current_song_num);
    if (platform::msg_box(named + QStringLiteral(",這首歌?"), Buttons::YesNo) != Answer::Yes) return;
    const bool with_file =
        platform::msg_box(named + QStringLiteral(",這首歌的檔?"), Buttons::YesNo) == Answer::Yes;
    // The location comes from the catalog, since the box may hold an unsaved edit, and it must be
    // read before the row is deleted.
    const std::optional<core::CatalogSong> row = core::song_by_number(m1().db_path, current_song_num);
    const QString location = row ? row->location : QString();
    // The row goes first and the file only once the row is gone: a failed delete leaves the song whole.
    core::delete_song(m1().db_path, current_song_num);
    // A file another song still plays from stays; a file that cannot be deleted is left as it is.
    if (with_file && !location.isEmpty() && !location_in_catalog(location)) {
        // The location check has to follow delete_song: asked earlier, it would find the very song
        // being deleted and keep its file.
        platform::FileSystem().delete_file(location);
    }
    // Repeats the search with the keywords still in the boxes, so the song leaves the list. It
    // also resets song_chosen, which closes the edit area at the next tick.
    key_search_Click();
    for (QLineEdit* box : {song_name, singer_name, song_num, song_build_date, song_location}) box->clear();
}

void song_modify::key_singer_Click() {
    song_modify_check_singer picker(*singer_name, this);
    platform::show_modal(picker);
}

void song_modify::key_location_Click() {
    const QString chosen = platform::prompter().open_file(QStringLiteral("選擇檔案"));
    // An empty answer keeps the present path; a chosen one is stored only when the song is saved.
    if (!chosen.isEmpty()) song_location->setText(chosen);
}

// Takes the path and title from the boxes, so a newly chosen file can be previewed before it is
// saved.
void song_modify::view_file_Click() {
    playback::small_view view(this);
    view.file_to_watch = song_location->text().trimmed();
    view.setWindowTitle(song_name->text() + QStringLiteral(" 預覽"));
    platform::show_modal(view);
}

void song_modify::key_exit_Click() {
    close();
}

}  // namespace manage
