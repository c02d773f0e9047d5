#include "manage/batch_registe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/registration.h"
#include "manage/singer_picker.h"
#include "manage/song_number.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/screen.h"
#include "platform/text_file.h"

namespace manage {

namespace {

constexpr int kDesignWidth = 6000;  // twips
constexpr int kDesignHeight = 2280;
constexpr double kPoints = 9;
constexpr int kFields = 5;
constexpr int kMaxLength = 32767;  // title lengths are 16-bit codes

const QString kBadFile = QStringLiteral("<=找不到指定的檔!");
const QString kBadKind = QStringLiteral("<=找不到指定的歌曲種類!");
const QString kBadLength = QStringLiteral("<=所定義的字數有問題!");
const QString kTooFewFields = QStringLiteral("<=欄位不足五個!");
const QString kBadLineIntro = QStringLiteral("您所指定的批次檔中=>");

bool is_data_line(const QString& line) {
    const QString trimmed = line.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(u'#');
}

// The title length of field 4: its integer part when it reads as a number from 1 to 32767.
std::optional<int16_t> length_of(const QString& field) {
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    const double whole = std::floor(value);
    if (whole < 1 || whole > kMaxLength) return std::nullopt;
    return static_cast<int16_t>(whole);
}

// Field 0 as a track number of at least two digits ("3" gives "03"); text that is no number unchanged.
QString as_track_number(const QString& field) {
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > 1e15) return field;
    const long long rounded = std::llround(value);
    return (rounded < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1").arg(std::llabs(rounded), 2, 10, QLatin1Char('0'));
}

bool has_wildcard(const QString& name) {
    return name.contains(u'*') || name.contains(u'?');
}

}  // namespace

batch_registe::batch_registe(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("披次登錄功能"));
    platform::place_in_twips(this, 0, 0, kDesignWidth, kDesignHeight);
    auto button = [this](const QString& caption, const char* name, int top) {
        auto* made = designed_.add(new QPushButton(caption, this), 4740, top, 1140, 420, kPoints);
        made->setObjectName(QString::fromLatin1(name));
        made->setAutoDefault(false);
        return made;
    };
    Label1 =
        designed_.add(new QLabel(QStringLiteral("請選定披次登錄檔"), this), 120, 150, 3000, 330, kPoints);
    reg_file_name = designed_.add(new QLineEdit(this), 120, 540, 4500, 360, kPoints);
    reg_file_name->setObjectName(QStringLiteral("reg_file_name"));
    select_reg_file = button(QStringLiteral("瀏覽"), "select_reg_file", 510);
    batch_progress = designed_.add(new QProgressBar(this), 120, 1080, 4500, 360, kPoints);
    batch_progress->setObjectName(QStringLiteral("batch_progress"));
    batch_progress->setFormat(QStringLiteral("%v / %m"));
    batch_progress->setRange(0, 1);
    batch_progress->setValue(0);
    batch_progress->setVisible(false);
    batch_reg_do = button(QStringLiteral("執行批次"), "batch_reg_do", 1050);
    Label2 = designed_.add(new QLabel(this), 120, 1590, 4500, 360, kPoints);
    close_window = button(QStringLiteral("離開"), "close_window", 1560);
    Label2->setObjectName(QStringLiteral("Label2"));

    connect(select_reg_file, &QPushButton::clicked, this, &batch_registe::select_reg_file_Click);
    connect(batch_reg_do, &QPushButton::clicked, this, &batch_registe::batch_reg_do_Click);
    connect(close_window, &QPushButton::clicked, this, &QDialog::close);
    Form_Load();
}

void batch_registe::Form_Load() {
    designed_.scale(this, static_cast<float>(0.7 * platform::screen_width_twips() / kDesignWidth));
    center_on_screen(this);
}

void batch_registe::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void batch_registe::select_reg_file_Click() {
    const QString chosen = platform::prompter().open_file(QStringLiteral("選擇檔案"));
    if (!chosen.isEmpty()) reg_file_name->setText(chosen);
}

QString batch_registe::folder_of_file(const QString& path) {
    const qsizetype last = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    if (last < 0) return {};
    QString folder = path.left(last);
    while (folder.endsWith(u'\\') || folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

QString batch_registe::make_song_num(int16_t kind, int16_t length) {
    return core::next_song_number(kind, length);
}

QString batch_registe::media_file_of(const QString& field) const {
    // An empty field names no file (its track pattern "*.*" would take any file of the folder).
    if (field.trimmed().isEmpty()) return {};
    const QString batch_file = reg_file_name->text().trimmed();
    const qsizetype last = std::max(batch_file.lastIndexOf(u'\\'), batch_file.lastIndexOf(u'/'));
    const QString folder = batch_file.left(last + 1);  // with its separator
    // Ordinary files only: hidden ones are no media of the batch.
    const auto visible = [](const QString& local) { return !QFileInfo(local).isHidden(); };
    const platform::FileSystem files;
    if (!has_wildcard(field) && files.file_exists(folder + field) &&
        visible(platform::local_path(folder + field)))
        return folder + field;
    for (const QString& pattern :
         {folder + field, folder + u'*' + as_track_number(field) + QStringLiteral(".*")}) {
        for (const QString& found : files.find_files(pattern)) {
            if (visible(found)) return folder + QFileInfo(found).fileName();
        }
    }
    return {};
}

std::optional<QString> batch_registe::rejection(const QString& line) const {
    const QStringList fields = line.split(u',');
    if (fields.size() < kFields) return kTooFewFields;
    if (media_file_of(fields[0]).isEmpty()) return kBadFile;
    if (core::kind_code_of(fields[2]) < 0) return kBadKind;
    if (!length_of(fields[4])) return kBadLength;
    return std::nullopt;
}

void batch_registe::batch_reg_do_Click() {
    if (running_) return;
    const QString file = reg_file_name->text().trimmed();
    const std::optional<QStringList> lines =
        core::file_exists(file) == core::kTrue ? platform::read_text_lines(file) : std::nullopt;
    if (!lines) {
        platform::msg_box(QStringLiteral("您所指定的披次登錄檔案並不存在ㄛ!"));
        return;
    }
    batch_lines.clear();
    for (const QString& line : *lines) {
        if (!is_data_line(line)) continue;
        if (const std::optional<QString> reason = rejection(line)) {
            batch_lines.clear();
            platform::msg_box(kBadLineIntro + line + *reason);
            return;
        }
        batch_lines << line;
    }

    running_ = true;
    select_reg_file->setEnabled(false);
    batch_reg_do->setEnabled(false);
    close_window->setEnabled(false);
    batch_progress->setRange(0, static_cast<int>(batch_lines.size()));
    batch_progress->setValue(0);
    batch_progress->setVisible(true);
    struct EndOfRun {
        batch_registe& window;
        ~EndOfRun() {
            window.running_ = false;
            window.select_reg_file->setEnabled(true);
            window.batch_reg_do->setEnabled(true);
            window.close_window->setEnabled(true);
            window.batch_progress->setVisible(false);
            window.Label2->clear();
        }
    } end_of_run{*this};
    for (qsizetype i = 0; i < batch_lines.size(); ++i) {
        const QString line = batch_lines[i];
        batch_progress->setValue(static_cast<int>(i + 1));
        Label2->setText(line.section(u',', 1, 1).trimmed());
        // The window draws the line it is at; the manager's clicks wait until the run is over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        register_line(line);
    }
    platform::msg_box(QString::number(batch_lines.size()) + QStringLiteral("筆資料已批次登錄完成"));
    reg_file_name->clear();
}

void batch_registe::register_line(const QString& line) {
    const QStringList fields = line.split(u',');
    Str_SongBuildDate = today_text();
    Str_Songkind = core::kind_code_of(fields[2]);
    Str_SongTextCount = *length_of(fields[4]);
    Str_SongNum = make_song_num(Str_Songkind, Str_SongTextCount);
    Str_Songname = fields[1].trimmed();
    Str_SongSinger = fields[3].trimmed();
    Str_SongLocation = media_file_of(fields[0]);
    if (Str_SongLocation.isEmpty()) {  // gone since the file was checked
        platform::msg_box(kBadLineIntro + line + kBadFile);
        return;
    }

    int32_t singer_code = singer_code_named(Str_SongSinger);
    if (singer_code < 0) {
        batch_singer_add registration(Str_SongSinger, this);
        registration.singer_name->setText(Str_SongSinger.trimmed());
        platform::show_modal(registration);
        singer_code = singer_code_named(Str_SongSinger);
        if (singer_code < 0) {
            platform::msg_box(QStringLiteral("演唱者 \"") + Str_SongSinger.trimmed() +
                              QStringLiteral("\" 沒有登錄, ") + Str_Songname + QStringLiteral(" 沒有登錄"));
            return;
        }
    }

    auto similar = songs_with_title(Str_Songname, Str_SongTextCount);
    if (similar->Eof()) {
        similar->Close();
        Str_SongNum =
            core::register_song(Str_Songkind, Str_Songname, Str_SongTextCount, singer_code, Str_SongBuildDate,
                                Str_SongLocation.trimmed(), Str_SongNum.trimmed());
        return;
    }
    const QString title = similar->Fields(QStringLiteral("song_name")).Value().toString();
    const QString number = similar->Fields(QStringLiteral("song_num")).Value().toString();
    const int32_t earlier_singer = similar->Fields(QStringLiteral("song_singer_code")).Value().toInt();
    similar->Close();
    platform::msg_box(title + QStringLiteral("與編號") + number + u',' +
                      core::singer_name_of(earlier_singer) +
                      QStringLiteral(",有類似曲名. 請修改或取消登錄!!"));
    New_Song_Code = Str_SongNum.trimmed();
    New_Song_Singer_Code = singer_code;
    New_Song_Name_Str = Str_Songname.trimmed();
    batch_same resolution(*this);
    platform::show_modal(resolution);
}

batch_same::batch_same(batch_registe& opener)
    : SameTitleWindow(
          {opener.New_Song_Code, opener.New_Song_Singer_Code, opener.New_Song_Name_Str.trimmed(),
           opener.Str_Songkind, opener.Str_SongTextCount, opener.Str_SongBuildDate,
           opener.Str_SongLocation.trimmed()},
          {QStringLiteral("刪除"), QStringLiteral("刪除之後,原始檔案也會一並刪除"),
           QStringLiteral("原本歌曲登錄及檔案以刪除"), QStringLiteral("存入ok! 請進行下一首曲的批次作業")},
          &opener) {
    setWindowTitle(QStringLiteral("批次新增"));
    center_on_screen(this);
}

}  // namespace manage
