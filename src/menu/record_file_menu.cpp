// The recordings browser ("7.錄音檔": list, play, stop, delete the guests' recordings) and the
// power-off menu ("0.關機"), whose choices ask once more before they end the station.
#include <QFileInfo>
#include <QPointer>
#include <functional>
#include <utility>

#include "core/module1.h"
#include "menu/main_menu.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "ui/list_page.h"

using core::m1;

namespace menu {

namespace {

const QString kRecordFooter = QStringLiteral("錄音檔瀏覽 選 \"0\" 可回主目錄");

// A date and time the way the station's Windows installations show it ("2026/12/22 下午 03:04:05").
QString general_date(const QDateTime& when) {
    const QTime t = when.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return when.date().toString(QStringLiteral("yyyy/M/d")) +
           (t.hour() < 12 ? QStringLiteral(" 上午 ") : QStringLiteral(" 下午 ")) +
           QStringLiteral("%1:%2:%3")
               .arg(hour12, 2, 10, QLatin1Char('0'))
               .arg(t.minute(), 2, 10, QLatin1Char('0'))
               .arg(t.second(), 2, 10, QLatin1Char('0'));
}

}  // namespace

QString main_menu::record_folder_prefix() const {
    const QString& folder = settings_.record_path;
    return folder.endsWith(u'\\') ? folder : folder + u'\\';
}

void main_menu::read_record_files() {
    record_files = QStringList{QString()};
    if (!m1().fso) return;
    for (const platform::FileEntry& file : m1().fso->files_in(settings_.record_path)) {
        if (!record_files.first().isEmpty()) record_files.append(QString());
        record_files.last() = file.name;
    }
}

void main_menu::RecordFile() {
    read_record_files();
    use_list_captions();
    menu_state = QStringLiteral("7");
    Label1->clear();
    key_input.clear();
    Picture1->Cls();
    page_no = 1;
    show_record_page(1);
    Picture1->Print(kRecordFooter);
}

void main_menu::show_record_page(int16_t page) {
    show_bar_page(
        page, [this](int index) { return index < record_files.size() ? record_files[index] : QString(); },
        true);
}

void main_menu::RecordFile_do(int16_t key) {
    if (edit_key_input(key)) return;
    if (menu_state == u"7_1") {
        RecordFile_do_1(key);
        return;
    }
    read_record_files();  // recordings made or deleted meanwhile show up at once
    if (key == platform::kKeyEnter) {
        if (key_input == u"0") {
            show_main_menu();
            return;
        }
        const ui::QueueRow row = ui::queue_row(key_input, m1().lines_per_page, page_no);
        if (row.kind == ui::QueueRow::Kind::Ignored) return;  // the digits stay
        const int q = row.slot;
        // A row past the list, below row 1, or the empty row of an empty folder names no recording.
        if (row.kind == ui::QueueRow::Kind::BelowOne || q >= record_files.size() ||
            record_files[q].isEmpty()) {
            key_input.clear();
            Label1->clear();
            return;
        }
        record_index = static_cast<int16_t>(q);
        key_input.clear();
        Label1->clear();
        Picture1->Cls();
        const QString name = record_files[q];
        const QFileInfo info(platform::local_path(record_folder_prefix() + name));
        const QDateTime made = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        Picture1->Print(QStringLiteral("您選定的音訊檔資訊如下:"));
        Picture1->Print(QString());
        ui::print_file_name(*Picture1, QString(), name);
        for (const QString& line : {QString(), QStringLiteral("錄製時間:"), general_date(made), QString(),
                                    QStringLiteral("1: 播放"), QStringLiteral("2: 停止"),
                                    QStringLiteral("3: 刪除檔案"), QStringLiteral("0: 離開")}) {
            Picture1->Print(line);
        }
        menu_state = QStringLiteral("7_1");
        return;
    }
    if (step_page(key)) {
        show_record_page(page_no);
        Picture1->Print(kRecordFooter);
    }
}

playback::MediaPlayer& main_menu::record_player() {
    if (wmpMain) return *wmpMain;
    wmpMain = new playback::MediaPlayer(this);
    wmpMain->setGeometry(0, 0, 0, 0);
    wmpMain->hide();
    // A recording that has played to its end, or could not be played, lets its player go. Queued: the
    // player is not destroyed inside its own signal.
    const QPointer<playback::MediaPlayer> player(wmpMain);
    const auto let_go = [this, player] {
        if (player && player == wmpMain && player->playState() == playback::MediaPlayer::kStopped)
            release_record_player();
    };
    connect(wmpMain, &playback::MediaPlayer::EndOfStream, this, let_go, Qt::QueuedConnection);
    connect(wmpMain, &playback::MediaPlayer::Error, this, let_go, Qt::QueuedConnection);
    return *wmpMain;
}

void main_menu::release_record_player() {
    if (!wmpMain) return;
    wmpMain->close();  // the file is released before the player goes
    delete std::exchange(wmpMain, nullptr);
}

void main_menu::RecordFile_do_1(int16_t key) {
    if (key != platform::kKeyEnter) return;
    Label1->clear();
    if (wmpMain) wmpMain->setVolume(100);
    const bool playing = wmpMain && wmpMain->playState() == playback::MediaPlayer::kPlaying;
    const QString file = record_folder_prefix() + record_files.value(record_index);
    if (key_input == u"0") {
        if (playing) wmpMain->stop();
        release_record_player();
        menu_state = QStringLiteral("7");
        RecordFile();
    } else if (key_input == u"1") {
        if (!playing) {
            playback::MediaPlayer& player = record_player();
            player.setVolume(100);
            player.setURL(QStringLiteral("file://") + file);
            player.play();
            Label1->setText(QStringLiteral("播放中"));
        }
    } else if (key_input == u"2") {
        if (playing) {
            wmpMain->stop();
            release_record_player();
            Label1->setText(QStringLiteral("停止"));
        }
    } else if (key_input == u"3") {
        if (playing) wmpMain->stop();
        release_record_player();
        if (m1().fso) m1().fso->delete_file(file, true);
        menu_state = QStringLiteral("7");
        RecordFile();
    }
    key_input.clear();
}

void main_menu::shutdown_set() {
    menu_state = QStringLiteral("10");
    Label1->clear();
    key_input.clear();
    Picture1->Cls();
    page_no = 1;
    for (const char16_t* line : {u"1. 確定關閉唱歌程式及關機", u"2. 確定關閉唱歌程式及繼續",
                                 u"   使用這台電腦", u"", u"0. 回主選單"}) {
        Picture1->Print(QString::fromUtf16(line));
    }
}

void main_menu::shutdown_set_do(int16_t key) {
    if (menu_state != u"10") {
        shutdown_set_do_1(key);
        return;
    }
    switch (key) {
        case '0':
            show_main_menu();
            break;
        case '1':
        case '2':
            ask_shutdown(key);
            break;
        default:
            break;
    }
}

void main_menu::ask_shutdown(int16_t choice) {
    if (exit_gate_) {
        // The timer would take the keyboard back from the PIN pad while it is up.
        Timer1.stop();
        const bool admitted = exit_gate_(*this);
        Timer1.start();
        Picture1->setFocus();
        if (!admitted) return;  // the power-off menu stays on show
    }
    const bool power_off = choice == '1';
    menu_state = power_off ? QStringLiteral("10_1") : QStringLiteral("10_2");
    Label1->clear();
    key_input.clear();
    Picture1->Cls();
    const QStringList question =
        power_off ? QStringList{QStringLiteral("確定關閉唱歌程式及關機?")}
                  : QStringList{QStringLiteral("確定關閉唱歌程式?"), QStringLiteral("   (電腦不關機)")};
    ui::print_menu_lines(
        *Picture1, question + QStringList{QString(), QStringLiteral("確定: 是"), QStringLiteral("0: 否")});
}

void main_menu::shutdown_set_do_1(int16_t key) {
    if (key == '0') {
        shutdown_set();
        return;
    }
    // Any other key but 確定 is no too, and leaves the power-off menu as well: a guest typing digits
    // would otherwise be back at its choices with the next 1 or 2.
    if (key != platform::kKeyEnter) {
        show_main_menu();
        return;
    }
    if (menu_state == u"10_1") platform::power().start_shutdown();
    platform::power().end_program();
}

}  // namespace menu
