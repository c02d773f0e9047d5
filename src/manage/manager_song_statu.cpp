#include "manage/manager_song_statu.h"

#include <optional>

#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/module1.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace manage {

namespace {

constexpr int kDesignWidth = 7104;  // twips
// The picture area holds the seven lines in full: seven lines of the 18-point face take about 2800
// twips, so it is taller than a 2295-twip area would be, and the window with it.
constexpr int kPictureHeight = 2880;
constexpr int kDesignHeight = kPictureHeight + 900;
constexpr double kPictureFontPoints = 18;

// The number of songs of `kind` (of every kind when none), through one query of its own.
long long count_songs(std::optional<int> kind) {
    return core::count_songs(core::m1().db_path,
                             kind ? std::optional<int16_t>(static_cast<int16_t>(*kind)) : std::nullopt);
}

}  // namespace

manager_song_statu::manager_song_statu(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("曲目狀況"));
    platform::place_in_twips(this, 0, 0, kDesignWidth, kDesignHeight);
    Picture1 = designed_.add(new platform::TextCanvas(this), 0, 0, 7095, kPictureHeight, kPictureFontPoints);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Command1 = designed_.add(new QPushButton(QStringLiteral("離開"), this), (kDesignWidth - 1215) / 2,
                             kPictureHeight + 150, 1215, 540, 14);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, &manager_song_statu::Command1_Click);
    Form_Load();
}

void manager_song_statu::Form_Load() {
    const auto f = static_cast<float>(0.7 * platform::screen_width_twips() / kDesignWidth);
    designed_.scale(this, f);
    setFixedSize(size());
    Picture1->setFontFace(platform::kKaiFace, kPictureFontPoints * f);
    center_on_screen(this);
}

void manager_song_statu::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Activate();
}

void manager_song_statu::Form_Activate() {
    if (printed_) return;
    printed_ = true;
    const long long total = count_songs(std::nullopt);
    long long kind[core::kKindCount];
    for (int code = 0; code < core::kKindCount; ++code) {
        kind[code] = count_songs(code);
    }
    const QString songs = QStringLiteral(" 首歌");
    auto n = [](long long value) { return QString::number(value); };
    Picture1->Cls();
    Picture1->Print(QStringLiteral("目前您的系統中共有 ") + n(total) + songs);
    Picture1->Print(QStringLiteral("其中...."));
    Picture1->Print(QStringLiteral("台語類有 ") + n(kind[0]) + songs + QStringLiteral(" ; 國語類有 ") +
                    n(kind[1]) + songs);
    Picture1->Print(QStringLiteral("客語類有 ") + n(kind[2]) + songs + QStringLiteral(" ;英語類有 ") +
                    n(kind[3]) + songs);
    Picture1->Print(QStringLiteral("日語類有 ") + n(kind[4]) + songs + QStringLiteral(" ; 兒類有 ") +
                    n(kind[5]) + songs);
    Picture1->Print(QStringLiteral("其它類有 ") + n(kind[6]) + songs);
    Picture1->Print(QStringLiteral("粵語類有 ") + n(kind[7]) + songs);
}

void manager_song_statu::Command1_Click() {
    close();
}

}  // namespace manage
