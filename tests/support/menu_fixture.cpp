#include "support/menu_fixture.h"

#include <QApplication>

namespace testsupport {

void MenuTest::SetUp() {
    StationTest::SetUp();
    screen = std::make_unique<menu::main_menu>(order_queue);
    screen->Form_Load();
    screen->show();  // activation prints the top menu
    QApplication::processEvents();
}

void MenuTest::TearDown() {
    screen.reset();
    StationTest::TearDown();
}

void MenuTest::press(const QString& keys) {
    for (const QChar c : keys) {
        screen->Picture1_KeyPress(c == u'\n' ? int16_t{13} : static_cast<int16_t>(c.unicode()));
    }
}

}  // namespace testsupport
