/*
 * Turns a typed singer name into a catalog singer, either by picking from matches or by
 * registering a new one. SingerPicker lists the singers that match the opener's text and, on a
 * double click or Enter, hands the chosen one to write_back, which puts it into the opener's
 * controls. singer_add registers a name and passes it back through a callback, so one dialog can
 * serve a line edit or a plain string. singer_code_for_save joins lookup and registration for
 * callers that need a code. The dialogs hold references to their opener's data, which must outlive
 * them.
 */
#include "manage/singer_picker.h"

#include <QKeyEvent>
#include <QTimer>
#include <cmath>

#include "core/catalog/singers.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/registration.h"
#include "manage/song_number.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/screen.h"

using core::m1;

namespace manage {

SingerPicker::SingerPicker(QLineEdit& opener_singer_name, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      opener_singer_name_(opener_singer_name) {
    setWindowTitle(QStringLiteral("選擇歌手名"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // Lets eventFilter see key presses before the list handles them.
    List1->installEventFilter(this);
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { List1_DblClick(); });
    Form_Load();
}

void SingerPicker::Form_Load() {
    const QSize screen = platform::screen_size_pixels();
    // The window takes 35% of the screen's width and half its height. At 1024 x 768 that is 358 x
    // 384 pixels, with the list at 17, 19 and 322 x 345 in size.
    setFixedSize(static_cast<int>(0.35 * screen.width()), static_cast<int>(0.5 * screen.height()));
    List1->setGeometry(static_cast<int>(0.05 * width()), static_cast<int>(0.05 * height()),
                       static_cast<int>(0.9 * width()), static_cast<int>(0.9 * height()));
    // The size grows with the screen's width from 18 at 640 pixels; at 1024 it is 28.8, cut to 28.
    platform::set_widget_font(List1, platform::kKaiFace, std::floor(screen.width() * 18.0 / 640.0));
    center_on_screen(this);
}

void SingerPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // After the window is up, so that closing it when nothing matches ends its modal wait.
    QTimer::singleShot(0, this, [this] {
        // The window may be closed again before the timer fires; the search and its message are
        // skipped then.
        if (isVisible()) Form_Activate();
    });
}

void SingerPicker::Form_Activate() {
    if (filled_) return;
    // Set before the search, so that showing the window again never appends the names a second
    // time.
    filled_ = true;
    const QString typed = opener_singer_name_.text();
    // The typed text is a LIKE pattern of its own: "%" and "_" in it are wildcards. Its part before the
    // first wildcard is a plain beginning, which bounds the names' range (their index finds them).
    const QVector<core::CatalogSinger> found = core::singers_like(m1().db_path, typed.trimmed());
    if (found.isEmpty()) {
        platform::msg_box(QStringLiteral("找無 \"") + typed + QStringLiteral("\" 字串的相關資料"));
        close();
        return;
    }
    for (const core::CatalogSinger& singer : found) {
        List1->addItem(singer.name);
        // Row p of List1 belongs to singer_codes[p]. The two must grow together, and sorting or
        // removing rows in the list alone would make a choice return the wrong singer.
        singer_codes.push_back(singer.code);
    }
}

void SingerPicker::List1_DblClick() {
    choose();
}

void SingerPicker::List1_KeyPress(int16_t key) {
    if (key == platform::kKeyEnter) choose();
}

bool SingerPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List1 && event->type() == QEvent::KeyPress) {
        const int16_t key = platform::key_code_of(*static_cast<QKeyEvent*>(event));
        if (key == platform::kKeyEnter) {
            List1_KeyPress(key);
            // Enter is used up here, so neither the list nor the dialog acts on it as well. Other
            // keys take their normal way and still move through the list.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SingerPicker::choose() {
    const int p = List1->currentRow();
    // A row can be current without being selected, and Enter then chooses nothing. The test p < 0
    // has to come first, because without a current row currentItem() is null.
    if (p < 0 || p >= singer_codes.size() || !List1->currentItem()->isSelected()) return;
    // Only the code was kept from the search, so name and sex are read as they stand now. If the
    // singer has been deleted since, nothing is written back, but the window closes all the same.
    if (const auto singer = core::singer_by_code(m1().db_path, singer_codes[p]))
        write_back(singer->name, singer->code, singer->sex);
    close();
}

// Writes the name only; the code and the sex are there for singer_modify_check_singer, which needs
// them too.
void SingerPicker::write_back(const QString& name, int32_t, int16_t) {
    opener_singer_name_.setText(name);
}

song_add_check_singer_name::song_add_check_singer_name(QLineEdit& opener_singer_name, QWidget* owner)
    : SingerPicker(opener_singer_name, owner) {
    // Replaces the centring on the screen done by the base constructor. For an owner at x = 100
    // and 800 wide, a picker 358 wide goes to 100 + 442 / 2 = 321.
    if (owner) {
        const QRect frame = owner->frameGeometry();
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
    }
}

song_modify_check_singer::song_modify_check_singer(QLineEdit& opener_singer_name, QWidget* parent)
    : SingerPicker(opener_singer_name, parent) {}

singer_modify_check_singer::singer_modify_check_singer(QLineEdit& opener_singer_name,
                                                       QComboBox& opener_singer_sex,
                                                       int32_t& opener_singer_code, QWidget* parent)
    : SingerPicker(opener_singer_name, parent),
      opener_singer_sex_(opener_singer_sex),
      opener_singer_code_(opener_singer_code) {}

void singer_modify_check_singer::write_back(const QString& name, int32_t code, int16_t sex) {
    SingerPicker::write_back(name, code, sex);
    // A stored sex without an entry in the list shows as no choice, so the user must pick one
    // before the change is saved.
    opener_singer_sex_.setCurrentIndex(sex >= 0 && sex < opener_singer_sex_.count() ? sex : -1);
    opener_singer_code_ = code;
}

// ---------------------------------------------------------------------------------------------------

namespace {
constexpr int kAddDesignWidth = 3600;  // twips
constexpr int kAddDesignHeight = 1800;
constexpr double kAddPoints = 10;
}  // namespace

singer_add::singer_add(QLineEdit& opener_singer_name, QWidget* parent)
    : singer_add([&opener_singer_name](const QString& name) { opener_singer_name.setText(name); },
                 QStringLiteral("歌手新增"), parent) {}

// The string is captured by reference and changes when ok is pressed, so it must live as long as
// the dialog.
batch_singer_add::batch_singer_add(QString& current_singer, QWidget* parent)
    : singer_add([&current_singer](const QString& name) { current_singer = name; },
                 QStringLiteral("批次登錄--新增歌手資料"), parent) {}

singer_add::singer_add(std::function<void(const QString&)> write_back, const QString& caption,
                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      write_back_(std::move(write_back)) {
    setWindowTitle(caption);
    platform::place_in_twips(this, 0, 0, kAddDesignWidth, kAddDesignHeight);
    // Laid out within three quarters of the designed width and height: the window is cut to 0.3 of the
    // screen after its controls have been scaled for 0.4.
    Label1 = designed_.add(new QLabel(QStringLiteral("歌手名稱"), this), 90, 150, 1000, 330, kAddPoints);
    singer_name = designed_.add(new QLineEdit(this), 1100, 120, 1560, 360, kAddPoints);
    singer_name->setObjectName(QStringLiteral("singer_name"));
    Label2 = designed_.add(new QLabel(QStringLiteral("歌手性別"), this), 90, 630, 1000, 330, kAddPoints);
    singer_sex = designed_.add(new QComboBox(this), 1100, 600, 1560, 360, kAddPoints);
    singer_sex->setObjectName(QStringLiteral("singer_sex"));
    Command1 = designed_.add(new QPushButton(QStringLiteral("ok!"), this), 1100, 1080, 900, 420, kAddPoints);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &singer_add::Command1_Click);
    Form_Load();
}

void singer_add::Form_Load() {
    singer_sex->addItems(sex_entries());
    singer_sex->setCurrentIndex(-1);
    const int W = platform::screen_width_twips();
    designed_.scale(this, static_cast<float>(0.4 * W / kAddDesignWidth));
    // Has to come after the scaling. Cutting from 0.4 to 0.3 of the screen's width leaves 2700 of
    // the 3600 designed twips, and the boxes end at 1100 + 1560 = 2660.
    setFixedSize(platform::twips_to_pixels(0.3 * W),
                 platform::twips_to_pixels(0.3 * platform::screen_height_twips()));
    center_on_screen(this);
}

void singer_add::Command1_Click() {
    const QString confirmed = singer_name->text().trimmed();
    // The opener gets the name before any check, so accepting a namesake only needs to close the
    // window. Closing it later without registering does not take the name back.
    write_back_(confirmed);
    const bool exists = core::singer_by_name(m1().db_path, confirmed).has_value();
    // Yes accepts the existing singer and closes; any other answer leaves the window open for a
    // different name. Nothing is registered either way.
    const auto take_the_namesake = [this] {
        if (platform::msg_box(QStringLiteral("您所修正後的歌手名稱在資料庫中已經有同名的人了! "
                                             "請問這是不是本來您所要輸入的歌手名?"),
                              platform::Buttons::YesNo) == platform::Answer::Yes) {
            close();
        }
    };
    if (exists) {
        take_the_namesake();
        return;
    }
    // Only the three sexes of the list are ever stored.
    if (singer_sex->currentIndex() < 0) {
        platform::msg_box(QStringLiteral("請選擇歌手性別"));
        return;
    }
    // Another room may register the name in the same moment: then that singer is the namesake.
    if (!core::register_singer(confirmed, static_cast<int16_t>(singer_sex->currentIndex())).created) {
        take_the_namesake();
        return;
    }
    close();
}

// Gives -1 when no singer has the trimmed name. Real codes start at 1, so callers can test the
// sign.
int32_t singer_code_named(const QString& name) {
    const auto singer = core::singer_by_name(m1().db_path, name.trimmed());
    return singer ? singer->code : -1;
}

// Returns the code to store with a song, or a negative number after telling the user that the song
// was not saved; the caller must then not save it. A known name returns at once without a window.
int32_t singer_code_for_save(QLineEdit& singer_name, QWidget* parent) {
    const int32_t code = singer_code_named(singer_name.text());
    if (code >= 0) return code;
    singer_add registration(singer_name, parent);
    registration.singer_name->setText(singer_name.text().trimmed());
    platform::show_modal(registration);
    // Looks the name up again instead of asking the dialog how it ended. The box holds whatever
    // name was confirmed, so a new singer and an accepted namesake are both found, while a window
    // closed without registering usually ends in the message below.
    const int32_t registered = singer_code_named(singer_name.text());
    if (registered < 0) {
        platform::msg_box(QStringLiteral("演唱者 \"") + singer_name.text().trimmed() +
                          QStringLiteral("\" 沒有登錄, 這首歌沒有存入"));
    }
    return registered;
}

}  // namespace manage
