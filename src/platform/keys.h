// Key codes as the station's screens take them: character codes (13 Enter, 42 "*", 43 "+", 45 "-",
// 46 ".", 47 "/", 48..57 the digits).
#pragma once

#include <QString>
#include <cstdint>

class QKeyEvent;

namespace platform {

inline constexpr int16_t kKeyEnter = 13;
inline constexpr int16_t kKeyMul = 42;
inline constexpr int16_t kKeyPlus = 43;
inline constexpr int16_t kKeyMinus = 45;
inline constexpr int16_t kKeyDot = 46;
inline constexpr int16_t kKeyDiv = 47;
inline constexpr int16_t kKey0 = 48;
inline constexpr int16_t kKey9 = 57;

inline constexpr bool is_digit_key(int16_t key) {
    return key >= kKey0 && key <= kKey9;
}

// The keys a menu entry takes as typed: the characters from "*" to "9" (the operators, ".", "/" and
// the digits; "," too, which no keypad has).
inline constexpr bool is_entry_key(int16_t key) {
    return key >= kKeyMul && key <= kKey9;
}

// The code of a key press: 13 for Enter and Return, else the first character it types; 0 when it types
// nothing (a shift key, an arrow).
int16_t key_code_of(const QKeyEvent& event);

}  // namespace platform
