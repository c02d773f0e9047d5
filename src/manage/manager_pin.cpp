#include "manage/manager_pin.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/module1.h"
#include "core/settings.h"
#include "manage/design.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/screen.h"

namespace manage {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMaxIterations = 10000000;  // a record asking for more is not one this station wrote

bool same_bytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray counter(4, '\0');
        counter[0] = static_cast<char>(block >> 24);
        counter[1] = static_cast<char>(block >> 16);
        counter[2] = static_cast<char>(block >> 8);
        counter[3] = static_cast<char>(block);
        mac.reset();
        mac.addData(salt);
        mac.addData(counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j) t[j] = static_cast<char>(t[j] ^ u[j]);
        }
        out += t;
    }
    return out.left(length);
}

bool is_valid_pin(const QString& pin) {
    if (pin.size() < kPinMinDigits || pin.size() > kPinMaxDigits) return false;
    for (const QChar c : pin) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

QString make_pin_record(const QString& pin, int iterations) {
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = pbkdf2_sha256(pin.toUtf8(), salt, iterations, kHashBytes);
    return QString::number(iterations) + u'$' + QString::fromLatin1(salt.toHex()) + u'$' +
           QString::fromLatin1(hash.toHex());
}

bool pin_matches(const QString& pin, const QString& record) {
    const QStringList parts = record.split(u'$');
    if (parts.size() != 3) return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations) return false;
    const QByteArray salt = QByteArray::fromHex(parts[1].toLatin1());
    const QByteArray hash = QByteArray::fromHex(parts[2].toLatin1());
    if (salt.isEmpty() || hash.size() != kHashBytes) return false;
    return same_bytes(pbkdf2_sha256(pin.toUtf8(), salt, iterations, kHashBytes), hash);
}

// ---------------------------------------------------------------------------------------------------

manager_pin::manager_pin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ui::Keypad(this, [this](int16_t key) { Form_KeyPress(key); }) {
    setWindowTitle(QStringLiteral("管理模式"));
    // Three columns of digit keys under the prompt and the stars, sized from the screen's width; the
    // keypad's operator keys have no use here.
    const double W = platform::screen_width_twips();
    const double cell = W / 12;
    const double row = cell * 0.6;
    const double gap = 2 * core::twips_per_pixel;
    const double points = std::floor(W / core::twips_per_pixel * 18.0 / 800.0);
    Label1 = new QLabel(QStringLiteral("請輸入管理密碼"), this);
    pin_stars = new QLabel(this);
    pin_stars->setObjectName(QStringLiteral("pin_stars"));
    pin_stars->setFrameShape(QFrame::Panel);
    pin_stars->setFrameShadow(QFrame::Sunken);
    for (QLabel* label : {Label1, pin_stars}) platform::set_widget_font(label, platform::kKaiFace, points);
    const double margin = cell / 4;
    platform::place_in_twips(Label1, margin, margin / 2, 3 * cell, row);
    platform::place_in_twips(pin_stars, margin, margin / 2 + row, 3 * cell, row);
    auto place = [&](QPushButton* key, int column, int line) {
        platform::place_in_twips(key, margin + column * cell, margin + (line + 2.2) * row, cell - gap,
                                 row - gap);
        platform::set_widget_font(key, platform::kKaiFace, points);
    };
    const int digits[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    for (int line = 0; line < 3; ++line) {
        for (int column = 0; column < 3; ++column) {
            number_key[digits[line][column]]->setText(QString::number(digits[line][column]));
            place(number_key[digits[line][column]], column, line);
        }
    }
    number_dot->setText(QStringLiteral("C"));
    place(number_dot, 0, 3);
    place(number_key[0], 1, 3);
    place(number_enter, 2, 3);
    for (QPushButton* unused : {number_div, number_mul, number_de, number_in}) unused->hide();
    go_back = new QPushButton(QStringLiteral("返回"), this);
    go_back->setObjectName(QStringLiteral("go_back"));
    go_back->setAutoDefault(false);
    go_back->setFocusPolicy(Qt::NoFocus);
    platform::place_in_twips(go_back, margin, margin + 6.2 * row, 3 * cell - gap, row - gap);
    platform::set_widget_font(go_back, platform::kKaiFace, points);
    connect(go_back, &QPushButton::clicked, this, &QDialog::close);
    platform::place_in_twips(this, 0, 0, 3 * cell + 2 * margin, margin + 7.2 * row + margin / 2);
    setFixedSize(size());
    center_on_screen(this);
}

void manager_pin::Form_KeyPress(int16_t key) {
    if (platform::is_digit_key(key)) {
        if (typed_.size() < kPinMaxDigits) typed_ += QChar(key);
    } else if (key == platform::kKeyDot) {
        typed_.chop(1);
    } else if (key == platform::kKeyEnter) {
        confirmed_ = true;
        close();
        return;
    } else {
        return;
    }
    pin_stars->setText(QString(typed_.size(), u'*'));
}

void manager_pin::keyPressEvent(QKeyEvent* event) {
    int16_t key = platform::key_code_of(*event);
    if (event->key() == Qt::Key_Backspace) key = platform::kKeyDot;
    if (platform::is_digit_key(key) || key == platform::kKeyDot || key == platform::kKeyEnter) {
        Form_KeyPress(key);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------

ManagerPinGate::LockState ManagerPinGate::load() {
    LockState state;
    QFile file(QDir(core::station_folder()).filePath(QString::fromLatin1(kPinLockFile)));
    if (!file.open(QIODevice::ReadOnly)) return state;
    const QList<QByteArray> fields = file.read(100).simplified().split(' ');
    if (fields.size() != 3) return state;
    state.failures = std::clamp(fields[0].toInt(), 0, kPinTriesBeforeLock - 1);
    state.locks = std::clamp(fields[1].toInt(), 0, kPinLockMaxDoublings + 1);
    state.start_ms = std::max<qint64>(fields[2].toLongLong(), 0);
    // A clock set back since the lock began: the lock counts from now, for no more than its length.
    if (const qint64 now = QDateTime::currentMSecsSinceEpoch(); state.start_ms > now) {
        state.start_ms = now;
        save(state);
    }
    return state;
}

void ManagerPinGate::save(const LockState& state) {
    const QString path = QDir(core::station_folder()).filePath(QString::fromLatin1(kPinLockFile));
    if (state.failures == 0 && state.locks == 0) {
        QFile::remove(path);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::number(state.failures) + ' ' + QByteArray::number(state.locks) + ' ' +
               QByteArray::number(state.start_ms) + '\n');
    file.commit();
}

qint64 ManagerPinGate::lock_ms(int locks) {
    const int doublings = std::clamp(locks - 1, 0, kPinLockMaxDoublings);
    return qint64{platform::Clock::real_ms(kPinLockMs)} << doublings;
}

qint64 ManagerPinGate::remaining_ms(const LockState& state) {
    if (state.locks == 0 || state.start_ms == 0) return 0;
    const qint64 length = lock_ms(state.locks);
    const qint64 passed = QDateTime::currentMSecsSinceEpoch() - state.start_ms;
    return std::clamp<qint64>(length - passed, 0, length);
}

namespace {

QString lock_text(int locks) {
    const int doublings = std::clamp(locks - 1, 0, kPinLockMaxDoublings);
    const int minutes = (kPinLockMs / 60000) << doublings;
    const QString length = minutes == 1 ? QStringLiteral("一") : QString::number(minutes) + u' ';
    return QStringLiteral("密碼錯誤三次, 管理模式鎖定%1分鐘, 請稍後再試").arg(length);
}

}  // namespace

bool ManagerPinGate::admit(QWidget* owner) {
    const std::optional<QString> found = core::manager_pin_record();
    if (!found) {
        platform::msg_box(QStringLiteral("無法讀取 Setting.ini, 管理模式暫不開放"));
        return false;
    }
    const QString& record = *found;
    if (record.isEmpty()) return true;
    if (const LockState state = load(); remaining_ms(state) > 0) {
        platform::msg_box(lock_text(state.locks));
        return false;
    }
    manager_pin window(owner);
    platform::show_modal(window);
    if (!window.confirmed()) return false;
    // Read again: another window of this station may have counted meanwhile.
    LockState state = load();
    if (pin_matches(window.typed_pin(), record)) {
        save(LockState{});
        return true;
    }
    if (++state.failures >= kPinTriesBeforeLock) {
        state.failures = 0;
        state.locks = std::min(state.locks + 1, kPinLockMaxDoublings + 1);
        state.start_ms = QDateTime::currentMSecsSinceEpoch();
        save(state);
        platform::msg_box(lock_text(state.locks));
    } else {
        save(state);
        platform::msg_box(QStringLiteral("密碼錯誤!"));
    }
    return false;
}

}  // namespace manage
