// Keypad: the on-screen numeric keypad of the main screen and of the in-play panels. Sixteen buttons,
// each passing one key code to its window's key handler exactly as if the key had been typed:
// number_key[n] the digit 48 + n, number_div 47 ("/"), number_mul 42 ("*"), number_de 45 ("-"),
// number_in 43 ("+"), number_dot 46 ("."), number_enter 13 (Enter).
//
// A window holds the keypad as part of itself (it inherits it, so the buttons are its members by their
// names). The buttons are children of that window and never take the focus, so keys typed on the
// keyboard keep reaching the window's key area. GUI thread only.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

namespace ui {

class Keypad {
  public:
    // Places one key at a rectangle given in twips and gives it its font.
    using PlaceKey =
        std::function<void(QPushButton* key, double left, double top, double width, double height)>;

    // Makes the buttons on `window`; a click on one calls `on_key` with its key code. The digit keys
    // 1..9 get their captions when they are laid out; the other keys start with "0", "/", "*", "-",
    // "+", "." and "確定".
    Keypad(QWidget* window, std::function<void(int16_t key)> on_key);

    // Lays the keys out as a numeric keypad of four columns and five rows whose top-left corner is at
    // (left, top), in cells `cell_width` x `cell_height` (twips): "/", "*", "-" on the top row, then
    // 7 8 9, 4 5 6, 1 2 3, and a double-width "0" and "." at the bottom; "+" and "確定" are double
    // height in the right column; the top-left cell stays empty. Each key goes through `place`.
    void lay_out_keys(double left, double top, double cell_width, double cell_height, const PlaceKey& place);

    // The captions of the paged list screens: "上頁", "下頁", "確定" and "C" on "-", "+", Enter and ".".
    void use_list_captions();

    std::array<QPushButton*, 10> number_key{};
    QPushButton* number_div = nullptr;
    QPushButton* number_mul = nullptr;
    QPushButton* number_de = nullptr;
    QPushButton* number_in = nullptr;
    QPushButton* number_dot = nullptr;
    QPushButton* number_enter = nullptr;
};

}  // namespace ui
