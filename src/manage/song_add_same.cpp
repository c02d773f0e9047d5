/*
 * Settles a title that the catalog already holds at the same length. The window keeps its own copy
 * of the new song and lists the earlier ones, whose rows in same_title_songs share the list's
 * positions; the buttons for earlier songs act on the chosen position. new_song_num carries the
 * number the new song will ask for: deleting an earlier song replaces it with the freed one, and
 * new_add_Click registers with it. The enabled state of Frame1 doubles as the record of such a
 * deletion, which new_cancel_Click reads.
 */
#include "manage/song_add_same.h"

#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/registration.h"
#include "manage/song_add.h"
#include "manage/song_number.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/screen.h"
#include "playback/small_view.h"

using core::m1;

namespace manage {

namespace {

// Both frames start at 120 and are 4932 wide, which leaves the same margin on the right: 120 +
// 4932 + 120 = 5172.
constexpr int kDesignWidth = 5172;  // twips
constexpr int kDesignHeight = 4188;
constexpr double kPoints = 11;

// Whether two stored locations name one file on this machine.
bool same_file(const QString& a, const QString& b) {
    const QFileInfo first(platform::local_path(a.trimmed()));
    const QFileInfo second(platform::local_path(b.trimmed()));
    if (first.absoluteFilePath() == second.absoluteFilePath()) return true;
    // Canonical paths resolve links, so a link and its target match here though their absolute
    // paths differ. canonicalFilePath is empty for a missing file; without the exists calls, two
    // different missing files would compare equal.
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

// The braces fill NewSong by position, so the values must keep the order of its fields. The result
// is a copy, and later changes in the opener's boxes do not reach it.
NewSong new_song_of(const Song_Add& registration) {
    return {registration.New_Song_Code,
            registration.New_Song_Singer_Code,
            registration.song_name->text().trimmed(),
            static_cast<int16_t>(registration.song_kind->currentText().left(1).trimmed().toInt()),
            static_cast<int16_t>(registration.song_text_count->currentText().toInt()),
            registration.song_build_date->text(),
            registration.song_location->text().trimmed()};
}

}  // namespace

// The four texts fill Texts by position: button caption, tooltip, frame title after the deletion,
// message after the save.
song_add_same::song_add_same(Song_Add& opener)
    : SameTitleWindow(
          new_song_of(opener),
          {QStringLiteral("刪除替換"), QStringLiteral("刪除之後,原始檔案也會一並刪除,並讓新進歌曲替換"),
           QStringLiteral("原本歌曲登錄及檔案已刪除"), QStringLiteral("存入ok! 請進行下一首曲的建檔作業")},
          &opener) {
    setWindowTitle(QStringLiteral("類似曲名處理"));
}

SameTitleWindow::SameTitleWindow(NewSong song, Texts texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      song_(std::move(song)),
      texts_(std::move(texts)) {
    platform::place_in_twips(this, 0, 0, kDesignWidth, kDesignHeight);
    // Positions are relative to `parent`, here one of the two frames, so Frame1 and Frame2 each
    // count from their own corner.
    auto button = [this](QWidget* parent, const QString& caption, const char* name, int left, int top,
                         int width) {
        auto* made = designed_.add(new QPushButton(caption, parent), left, top, width, 420, kPoints);
        made->setObjectName(QString::fromLatin1(name));
        // Otherwise Enter in a title box could press a button, and org_kill is one of them.
        made->setAutoDefault(false);
        return made;
    };

    Frame1 = designed_.add(new QGroupBox(QStringLiteral("原本歌曲"), this), 120, 60, 4932, 2160, kPoints);
    Label1 = designed_.add(new QLabel(QStringLiteral("曲名"), Frame1), 120, 420, 720, 330, kPoints);
    org_song_name = designed_.add(new QComboBox(Frame1), 840, 390, 3900, 390, kPoints);
    org_song_name->setObjectName(QStringLiteral("org_song_name"));
    org_song_name->installEventFilter(this);
    org_song_singer_lab = designed_.add(new QLabel(Frame1), 840, 840, 3900, 330, kPoints);
    org_song_singer_lab->setObjectName(QStringLiteral("org_song_singer_lab"));
    Label2 = designed_.add(new QLabel(QStringLiteral("改曲名"), Frame1), 120, 1260, 720, 330, kPoints);
    org_renew = designed_.add(new QLineEdit(Frame1), 840, 1230, 3900, 390, kPoints);
    org_renew->setObjectName(QStringLiteral("org_renew"));
    org_view = button(Frame1, QStringLiteral("觀看內容"), "org_view", 840, 1680, 1200);
    org_modify = button(Frame1, QStringLiteral("修改曲名"), "org_modify", 2160, 1680, 1200);
    org_kill = button(Frame1, texts_.kill_caption, "org_kill", 3480, 1680, 1260);
    org_kill->setToolTip(texts_.kill_tooltip);

    Frame2 = designed_.add(new QGroupBox(QStringLiteral("新進歌曲"), this), 120, 2340, 4932, 1560, kPoints);
    Label3 = designed_.add(new QLabel(QStringLiteral("曲名"), Frame2), 120, 420, 720, 330, kPoints);
    new_song_name = designed_.add(new QLineEdit(Frame2), 840, 390, 3900, 390, kPoints);
    new_song_name->setObjectName(QStringLiteral("new_song_name"));
    new_view = button(Frame2, QStringLiteral("觀看內容"), "new_view", 840, 960, 1200);
    new_add = button(Frame2, QStringLiteral("新增"), "new_add", 2160, 960, 1200);
    new_cancel = button(Frame2, QStringLiteral("算了"), "new_cancel", 3480, 960, 1260);
    new_cancel->setToolTip(QStringLiteral("刪除之後,原始檔案也會一並刪除"));

    // currentIndexChanged also fires for changes made in code, which Form_Load and
    // org_modify_Click rely on to refresh the shown title and singer. It must be connected before
    // Form_Load runs below.
    connect(org_song_name, &QComboBox::currentIndexChanged, this, [this] { org_song_name_Click(); });
    connect(org_view, &QPushButton::clicked, this, &SameTitleWindow::org_view_Click);
    connect(org_modify, &QPushButton::clicked, this, &SameTitleWindow::org_modify_Click);
    connect(org_kill, &QPushButton::clicked, this, &SameTitleWindow::org_kill_Click);
    connect(new_view, &QPushButton::clicked, this, &SameTitleWindow::new_view_Click);
    connect(new_add, &QPushButton::clicked, this, &SameTitleWindow::new_add_Click);
    connect(new_cancel, &QPushButton::clicked, this, &SameTitleWindow::new_cancel_Click);
    Form_Load();
}

void SameTitleWindow::Form_Load() {
    // Makes the window half the screen's width: on a screen 28800 twips wide the factor is 14400 /
    // 5172, about 2.8.
    designed_.scale(this, static_cast<float>(0.5 * platform::screen_width_twips() / kDesignWidth));
    new_song_num = song_.number;
    new_singer_code = song_.singer_code;
    new_song_name->setText(song_.title);

    // The first item added to an empty list becomes current and would be announced in the middle
    // of the fill, so signals wait until list and vector are complete.
    QSignalBlocker quiet(org_song_name);
    org_song_name->clear();
    same_title_songs.clear();
    auto set = songs_with_title(song_.title, song_.length);
    for (; !set->Eof(); set->MoveNext()) {
        // Row and entry are added in the same pass, so position i means the same song in both. The
        // position is the only link between them, as the titles may be identical.
        same_title_songs.push_back({set->Fields(QStringLiteral("song_num")).Value().toString(),
                                    set->Fields(QStringLiteral("song_singer_code")).Value().toString()});
        org_song_name->addItem(set->Fields(QStringLiteral("song_name")).Value().toString());
    }
    set->Close();
    quiet.unblock();
    // After the fill entry 0 is already current, and selecting it again would emit nothing. The
    // step to -1 makes the next call a real change, and org_song_name_Click ignores the -1 itself.
    // With no rows the index stays at -1.
    org_song_name->setCurrentIndex(-1);
    org_song_name->setCurrentIndex(0);
}

void SameTitleWindow::org_song_name_Click() {
    const int i = org_song_name->currentIndex();
    if (i < 0 || i >= same_title_songs.size()) return;
    // The rename box starts from the current title, so the manager can edit it instead of retyping
    // it.
    org_renew->setText(org_song_name->itemText(i));
    org_song_singer_lab->setText(QStringLiteral("演唱者:") +
                                 core::singer_name_of(same_title_songs[i].singer_code.toInt()));
}

// A typed letter would otherwise make the list jump to an entry that starts with it. Arrow keys
// carry no text, and Enter and Tab no printable one, so they still reach the list.
bool SameTitleWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == org_song_name && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text[0].isPrint()) {
            org_song_name_KeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SameTitleWindow::org_song_name_KeyPress() {
    platform::msg_box(QStringLiteral("您不可以修改本欄位資料, 若想要修改曲名請在下列新曲名修改"));
}

QString SameTitleWindow::selected_number() const {
    const int i = org_song_name->currentIndex();
    // Covers index -1 as well as a position the vector lacks; callers take the empty answer as a
    // sign to do nothing.
    return i < 0 || i >= same_title_songs.size() ? QString() : same_title_songs[i].number.trimmed();
}

void SameTitleWindow::preview(const QString& path, const QString& title) {
    playback::small_view view(this);
    // The path and title are set before show_modal, which holds this call until the view closes;
    // the view is destroyed on return.
    view.file_to_watch = path;
    view.setWindowTitle(title);
    platform::show_modal(view);
}

void SameTitleWindow::org_view_Click() {
    const QString number = selected_number();
    if (number.isEmpty()) return;
    preview(core::song_location_of(number), QStringLiteral("瀏覽原本的歌曲檔"));
}

void SameTitleWindow::new_view_Click() {
    preview(song_.location, QStringLiteral("瀏覽新進的歌曲檔"));
}

void SameTitleWindow::org_modify_Click() {
    const QString number = selected_number();
    if (number.isEmpty()) return;
    const QString renamed = org_renew->text().trimmed();
    core::rename_song(m1().db_path, number, renamed);
    // Both are read before clear(), which drops the entries and the selection.
    const int count = org_song_name->count();
    const int selected = org_song_name->currentIndex();
    {
        // The titles are read back by number in the order of same_title_songs, so positions still
        // match. The blocker ends with this block, and selecting the old position below is then a
        // change from -1, which refreshes the title and singer once.
        QSignalBlocker quiet(org_song_name);
        org_song_name->clear();
        for (int i = 0; i < count; ++i)
            org_song_name->addItem(core::song_name_of(same_title_songs[i].number));
        org_song_name->setCurrentIndex(-1);
    }
    org_song_name->setCurrentIndex(selected);
    platform::msg_box(QStringLiteral("舊曲名已修改為") + renamed);
}

void SameTitleWindow::org_kill_Click() {
    const QString number = selected_number();
    if (number.isEmpty()) return;
    if (platform::msg_box(QStringLiteral("若是刪除舊曲, 則舊曲的歌檔也會從系統中刪除掉!\n"
                                         "而舊曲的曲目編號也會即時讓給新的登錄!!\n請確定"),
                          platform::Buttons::YesNo) != platform::Answer::Yes) {
        return;
    }
    // The row goes first and the file only once the row is gone: a delete that fails leaves the earlier
    // song whole, with its file and its number, and the new song keeps its own number.
    const QString old_location = core::song_location_of(number);
    QString failure;
    try {
        core::delete_song(m1().db_path, number);
        // A delete that raises nothing but leaves the row counts as a failure too, so one test of
        // `failure` covers both cases.
        if (core::song_by_number(m1().db_path, number))
            failure = QStringLiteral("the song is still in the catalog");
    } catch (const core::CatalogError& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        platform::msg_box(QStringLiteral("舊曲目無法刪除, 舊曲及其歌檔都保留, 新曲目也沒有替換:\n") +
                          failure);
        return;
    }
    // A file that another song, or the new song itself, still plays from stays.
    if (!same_file(old_location, song_.location) && !location_in_catalog(old_location)) {
        platform::FileSystem().delete_file(old_location);
    }
    // From here the new song asks for the freed number: if it came with 12 and the deleted song
    // had 5, it now asks for 5.
    new_song_num = number;
    Frame1->setTitle(texts_.deleted_caption);
    // Disabling the frame disables its controls too, so no second earlier song can be renamed or
    // deleted from this window.
    Frame1->setEnabled(false);
    // Any answer but Yes leaves the window open with the freed number kept, so new_add can still
    // use it later.
    if (platform::msg_box(QStringLiteral("舊曲目已刪除, 是否讓新曲目替換上?"), platform::Buttons::YesNo) ==
        platform::Answer::Yes) {
        new_add_Click();
    }
}

void SameTitleWindow::new_add_Click() {
    // The number the window holds (the new song's, or the one a deleted earlier song left) while it is
    // free; the next free one of the song's kind and length once another room has taken it.
    const QString wanted = new_song_num.trimmed();
    // The title comes from the box and not from song_.title, so an edit made in this window is
    // what gets registered.
    const QString given = core::register_song(song_.kind, new_song_name->text(), song_.length,
                                              new_singer_code, song_.date, song_.location, wanted);
    new_song_num = given;
    platform::msg_box(saved_message(texts_.saved, wanted, given));
    close();
}

void SameTitleWindow::new_cancel_Click() {
    using platform::Answer;
    using platform::Buttons;
    // A disabled Frame1 means an earlier song was deleted here, and dropping the new one as well
    // would leave the catalog with neither, hence the extra question.
    if (!Frame1->isEnabled() &&
        platform::msg_box(
            QStringLiteral("原本的歌曲檔及其登錄已經被您刪除了,請問您是否真的要取消這首新進歌曲的新登錄?"),
            Buttons::YesNo) == Answer::No) {
        return;
    }
    if (platform::msg_box(QStringLiteral("您這新進的歌真的不登錄? 是否真的要算了而進行下一首歌的登錄?"),
                          Buttons::YesNo) != Answer::Yes) {
        return;
    }
    // This answer decides only about the file; the window closes either way. The new song was not
    // registered, so a row with this location belongs to another song.
    if (platform::msg_box(QStringLiteral("是否要一起刪除這新進歌曲的檔案?"), Buttons::YesNo) == Answer::Yes) {
        // A file an earlier song still plays from stays.
        if (!location_in_catalog(song_.location)) platform::FileSystem().delete_file(song_.location);
    }
    close();
}

}  // namespace manage
