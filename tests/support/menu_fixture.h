// The main screen on a fresh station, loaded and shown on the test screen (1024 x 768), with keys
// pressed the way the keypad presses them.
#pragma once

#include <memory>

#include "menu/main_menu.h"
#include "support/station_fixture.h"

namespace testsupport {

class MenuTest : public StationTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Presses each character of `keys` as its key code; "\n" is Enter.
    void press(const QString& keys);

    // The lines printed in the menu area, top to bottom.
    QStringList lines() const { return screen->Picture1->text_lines(); }
    QString label() const { return screen->Label1->text(); }

    std::unique_ptr<menu::main_menu> screen;
};

}  // namespace testsupport
