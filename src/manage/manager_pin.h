// The manager PIN: guests stand at the same screen as the manager, so manager mode can be locked with a
// PIN of digits typed on a keypad.
//
// Setting.ini keeps only a salted hash of the PIN (key ManagerPin, see core/settings.h) as
// "iterations$salt$hash": PBKDF2-HMAC-SHA256 with a random 16-byte salt, salt and 32-byte hash in lower-case
// hex. The PIN itself is never stored, shown or logged, and hashes are compared in constant time.
//
// ManagerPinGate asks for the PIN when the "管理模式" button is pressed and a PIN is set; after three
// wrong PINs in a row it refuses every attempt for a minute of station time (platform::Clock), and for
// twice as long after each further three wrong ones (2, 4, 8 ... minutes, at most kPinLockMaxDoublings
// times), until the right PIN is typed. The count and the lock are kept in the station folder's
// ManagerLock file (kPinLockFile: "failures locks start_ms", the start in ms since the epoch), so that
// a restart of the station forgets neither.
//
// GUI thread only (make_pin_record and pin_matches may run anywhere).
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "ui/keypad.h"

namespace manage {

inline constexpr int kPinIterations = 200000;  // PBKDF2 rounds of a new record
inline constexpr int kPinMinDigits = 6;        // for a new PIN; an older, shorter one still opens
inline constexpr int kPinMaxDigits = 12;
inline constexpr int kPinTriesBeforeLock = 3;
inline constexpr int kPinLockMs = 60000;  // station time, the first lock
inline constexpr int kPinLockMaxDoublings = 10;
inline constexpr const char* kPinLockFile = "ManagerLock";

// PBKDF2 (RFC 8018) with HMAC-SHA256: `length` bytes derived from `password` and `salt`.
QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// A PIN that may be set: kPinMinDigits to kPinMaxDigits ASCII digits.
bool is_valid_pin(const QString& pin);

// A fresh record for `pin` with a random salt.
QString make_pin_record(const QString& pin, int iterations = kPinIterations);

// Whether `pin` is the PIN of `record`. A malformed record matches nothing.
bool pin_matches(const QString& pin, const QString& record);

// The small keypad window that asks for the PIN: the digits typed show as "*"; "." erases the last one,
// 確定 (Enter) confirms and closes the window. 返回 (or Escape) closes it and confirms nothing, as
// closing it otherwise does.
class manager_pin : public QDialog, public ui::Keypad {
    Q_OBJECT
  public:
    explicit manager_pin(QWidget* parent = nullptr);

    // A key typed or pressed on the keypad (platform/keys.h codes).
    void Form_KeyPress(int16_t key);

    bool confirmed() const { return confirmed_; }
    // The PIN typed, for the gate to check; the window shows it only as stars.
    const QString& typed_pin() const { return typed_; }

    QLabel* Label1 = nullptr;  // 請輸入管理密碼
    QLabel* pin_stars = nullptr;
    QPushButton* go_back = nullptr;  // 返回

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString typed_;
    bool confirmed_ = false;
};

class ManagerPinGate {
  public:
    // Answers whether manager mode may open now: at once when Setting.ini holds no PIN; otherwise after
    // the right PIN on the manager_pin window over `owner`. A wrong PIN says so; the third wrong one in a
    // row, and every attempt while the lock lasts, says for how long manager mode is locked.
    bool admit(QWidget* owner);

  private:
    struct LockState {
        int failures = 0;     // wrong PINs in a row since the last lock
        int locks = 0;        // locks since the last right PIN
        qint64 start_ms = 0;  // when the last lock began (ms since the epoch); 0: none
    };
    static LockState load();
    static void save(const LockState& state);
    // The length of the `locks`-th lock in real milliseconds.
    static qint64 lock_ms(int locks);
    // The real milliseconds the lock of `state` still lasts (0: none).
    static qint64 remaining_ms(const LockState& state);
};

}  // namespace manage
