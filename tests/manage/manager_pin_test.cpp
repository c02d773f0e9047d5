// The manager PIN: its hash, where Setting.ini keeps it, the keypad window, the lock after three wrong
// PINs, and setting it with the program's --set-manager-pin.
#include "manage/manager_pin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "core/module1.h"
#include "core/settings.h"
#include "manage/manager_menu.h"
#include "platform/clock.h"
#include "platform/text_file.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/modal_script.h"
#include "support/power_log.h"
#include "support/scripted_prompter.h"

using manage::manager_pin;
using manage::ManagerPinGate;

namespace {

const QString kWrong = "密碼錯誤!";
const QString kLocked = "密碼錯誤三次, 管理模式鎖定一分鐘, 請稍後再試";

TEST(PinHashTest, Pbkdf2Sha256GivesTheKnownDerivedKeys) {
    struct Case {
        QByteArray password, salt;
        int iterations, length;
        const char* hex;
    } cases[] = {
        {"password", "salt", 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c7"
         "1b845b1"
         "e30bd509112041d3a19783"},
        {"1234", QByteArray::fromHex("00112233"), 1000, 32,
         "ae40f717b44e2f7f5358a688de5c7fbb8d6899b5b2faa36d53ae67c7c57c082c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manage::pbkdf2_sha256(c.password, c.salt, c.iterations, c.length).toHex(),
                  QByteArray(c.hex))
            << c.password.toStdString() << " x" << c.iterations;
    }
}

TEST(PinHashTest, ARecordIsSaltedAndMatchesOnlyItsPin) {
    const QString record = manage::make_pin_record("2468");
    const QStringList parts = record.split('$');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].toInt(), manage::kPinIterations);
    EXPECT_EQ(parts[1].size(), 32) << "16 bytes of salt in hex";
    EXPECT_EQ(parts[2].size(), 64) << "32 bytes of hash in hex";
    EXPECT_TRUE(manage::pin_matches("2468", record));
    EXPECT_FALSE(manage::pin_matches("2469", record));
    const QString fast = manage::make_pin_record("2468", 1000);  // fewer rounds, the same rule
    for (const char* wrong : {"2469", "246", "24680", "", "2468 "})
        EXPECT_FALSE(manage::pin_matches(wrong, fast)) << wrong;
    EXPECT_NE(fast.section('$', 1), manage::make_pin_record("2468", 1000).section('$', 1))
        << "a fresh salt every time";
    for (const QString& broken :
         {QString(), QString("2468"), fast.section('$', 1), "0$" + fast.section('$', 1),
          "x$" + fast.section('$', 1), fast.left(fast.size() - 2), fast + "$00",
          "99999999999$" + fast.section('$', 1)}) {
        EXPECT_FALSE(manage::pin_matches("2468", broken)) << broken.toStdString();
    }
}

TEST(PinHashTest, APinIsSixToTwelveDigits) {
    for (const char* good : {"123456", "000000", "123456789012"})
        EXPECT_TRUE(manage::is_valid_pin(good)) << good;
    for (const char* bad : {"", "123", "1234", "12345", "1234567890123", "12a456", "12 3456", "１２３４５６"})
        EXPECT_FALSE(manage::is_valid_pin(QString::fromUtf8(bad))) << bad;
}

class PinSettingsTest : public testsupport::StationTest {};

TEST_F(PinSettingsTest, TheRecordReplacesItsOwnLineAndEveryOtherLineSurvives) {
    const QStringList original = {"# 錄音檔位置",         "RecordPath = D:\\錄音",  "SmallScreenTop = 300",
                                  "Drive_D = /media/ktv", "SomeOtherKey = 碁 kept", "",
                                  "SmallScreenLeft = 900"};
    ASSERT_TRUE(platform::write_text_lines(core::kSettingsFile, original));
    EXPECT_EQ(core::manager_pin_record(), QString());
    ASSERT_TRUE(core::store_manager_pin_record("1000$aa$bb"));
    ASSERT_TRUE(core::store_manager_pin_record("1000$cc$dd"));
    const QStringList lines = *platform::read_text_lines(core::kSettingsFile);
    EXPECT_EQ(lines.mid(0, original.size()), original);
    EXPECT_EQ(lines.size(), original.size() + 2) << "one comment and one ManagerPin line";
    EXPECT_EQ(lines.last(), "ManagerPin = 1000$cc$dd");
    EXPECT_EQ(core::manager_pin_record(), "1000$cc$dd");

    // The station still reads its own keys from the rewritten file.
    const core::Settings read = core::load_settings();
    EXPECT_EQ(read.small_screen_top, 300);
    EXPECT_EQ(read.small_screen_left, 900);
    EXPECT_EQ(read.record_path, "D:\\錄音");
}

TEST_F(PinSettingsTest, AMissingFileIsWrittenWithItsDefaultsAndTheRecord) {
    QFile::remove(core::kSettingsFile);
    ASSERT_TRUE(core::store_manager_pin_record("1000$aa$bb"));
    const QStringList lines = *platform::read_text_lines(core::kSettingsFile);
    EXPECT_EQ(lines.mid(0, 6), core::default_settings_lines());
    EXPECT_EQ(core::manager_pin_record(), "1000$aa$bb");
    EXPECT_TRUE(QDir(path("drive_c/Record")).exists()) << "the recordings folder a first start makes";
}

class PinGateTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_TRUE(core::store_manager_pin_record(manage::make_pin_record("2468", 1000)));
        screen->set_manager_opener(
            [this](menu::main_menu& main) { manage::open_manager_mode(&main, gate, [] {}); });
        // As the program wires it: the power-off menu's choices go through the same gate.
        screen->set_exit_gate([this](menu::main_menu& main) { return gate.admit(&main); });
    }

    // The next PIN window gets `keys` (digits, "." erases, "\n" confirms).
    void type_pin(const QString& keys) {
        modals.then<manager_pin>([keys](manager_pin& window) {
            window.show();
            for (const QChar c : keys)
                window.Form_KeyPress(c == u'\n' ? int16_t{13} : static_cast<int16_t>(c.unicode()));
        });
    }

    testsupport::ScopedPrompter prompter;
    testsupport::ModalScript modals;
    testsupport::ScopedPowerLog power;
    ManagerPinGate gate;
};

TEST_F(PinGateTest, TheRightPinOpensTheHubAndTheDigitsShowAsStars) {
    modals.then<manager_pin>([](manager_pin& window) {
        window.show();
        for (const char key : {'2', '4', '6', '9', '.', '8'}) window.Form_KeyPress(key);
        EXPECT_EQ(window.pin_stars->text(), "****");
        EXPECT_EQ(window.Label1->text(), "請輸入管理密碼");
        window.Form_KeyPress(13);
        EXPECT_FALSE(window.isVisible());
    });
    modals.then<manage::manager_menu>([](manage::manager_menu&) {});
    screen->manager_Click();
    EXPECT_TRUE(modals.all_done());
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(PinGateTest, TheKeyboardTypesDigitsErasesWithBackspaceAndConfirmsWithEnter) {
    manager_pin window;
    window.show();
    QTest::keyClicks(&window, "24x7");
    QTest::keyClick(&window, Qt::Key_Backspace);
    QTest::keyClicks(&window, "68");
    EXPECT_EQ(window.pin_stars->text(), "****");
    EXPECT_FALSE(window.confirmed());
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(window.confirmed());
    EXPECT_EQ(window.typed_pin(), "2468");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PinGateTest, WrongPinsRefuseAndTheThirdLocksManagerModeForAMinute) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        type_pin("1357\n");
        screen->manager_Click();
        EXPECT_EQ(prompter->shown.last(), attempt < 3 ? kWrong : kLocked) << attempt;
    }
    EXPECT_EQ(modals.shown, QStringList(3, "manage::manager_pin")) << "the hub never opened";

    // Locked: even the right PIN is not asked for.
    type_pin("2468\n");
    screen->manager_Click();
    EXPECT_EQ(prompter->shown.last(), kLocked);
    EXPECT_EQ(modals.shown.size(), 3);

    // A minute of station time later the right PIN opens the hub.
    testsupport::wait_until([] { return false; }, platform::Clock::real_ms(manage::kPinLockMs) + 100);
    modals.then<manage::manager_menu>([](manage::manager_menu&) {});
    screen->manager_Click();
    EXPECT_TRUE(modals.all_done());
    EXPECT_EQ(modals.shown.last(), "manage::manager_menu");
}

TEST_F(PinGateTest, TheLockOutlastsARestartAndDoublesAfterEachFurtherThreeWrongPins) {
    const int minute = static_cast<int>(platform::Clock::real_ms(manage::kPinLockMs));
    const QString two_minutes = "密碼錯誤三次, 管理模式鎖定2 分鐘, 請稍後再試";
    // Two wrong PINs, then a restart: the third wrong one after it locks.
    for (int attempt = 0; attempt < 2; ++attempt) {
        type_pin("1357\n");
        screen->manager_Click();
    }
    ASSERT_TRUE(QFile::exists(QDir(core::station_folder()).filePath(manage::kPinLockFile)));
    {
        ManagerPinGate restarted;
        type_pin("1357\n");
        EXPECT_FALSE(restarted.admit(screen.get()));
        EXPECT_EQ(prompter->shown.last(), kLocked);
    }
    // The station starts again while locked: still locked, the PIN window never shows.
    ManagerPinGate restarted;
    const qsizetype windows = modals.shown.size();
    EXPECT_FALSE(restarted.admit(screen.get()));
    EXPECT_EQ(prompter->shown.last(), kLocked);
    EXPECT_EQ(modals.shown.size(), windows);

    // Three more wrong PINs after the first minute lock for two.
    testsupport::wait_until([] { return false; }, minute + 100);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        type_pin("1357\n");
        EXPECT_FALSE(restarted.admit(screen.get()));
        EXPECT_EQ(prompter->shown.last(), attempt < 3 ? kWrong : two_minutes) << attempt;
    }
    testsupport::wait_until([] { return false; }, minute + 100);
    EXPECT_FALSE(ManagerPinGate().admit(screen.get()));
    EXPECT_EQ(prompter->shown.last(), two_minutes) << "one minute of the two has passed";
    testsupport::wait_until([] { return false; }, minute + 100);

    // The right PIN opens and forgets every count: the next three wrong ones lock for a minute again.
    type_pin("2468\n");
    EXPECT_TRUE(ManagerPinGate().admit(screen.get()));
    EXPECT_FALSE(QFile::exists(QDir(core::station_folder()).filePath(manage::kPinLockFile)));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        type_pin("1357\n");
        EXPECT_FALSE(ManagerPinGate().admit(screen.get()));
    }
    EXPECT_EQ(prompter->shown.last(), kLocked);
}

TEST_F(PinGateTest, ALockFileFromTheFutureOrBrokenLocksNoLongerThanItsLength) {
    const QString path = QDir(core::station_folder()).filePath(manage::kPinLockFile);
    struct Case {
        QByteArray text;
        bool locked;
    } const cases[] = {
        {QByteArray("0 1 ") + QByteArray::number(QDateTime::currentMSecsSinceEpoch() + 86'400'000), true},
        {"0 1 1", false},  // a lock that ended long ago
        {"garbage", false},
        {"", false},
    };
    for (const Case& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        if (!c.locked) {
            type_pin("2468\n");
            EXPECT_TRUE(ManagerPinGate().admit(screen.get())) << c.text.toStdString();
            continue;
        }
        EXPECT_FALSE(ManagerPinGate().admit(screen.get())) << c.text.toStdString();
        EXPECT_EQ(prompter->shown.last(), kLocked);
        // Set back or not, the clock ends the lock after its own length.
        testsupport::wait_until([] { return false; }, platform::Clock::real_ms(manage::kPinLockMs) + 100);
        type_pin("2468\n");
        EXPECT_TRUE(ManagerPinGate().admit(screen.get())) << c.text.toStdString();
    }
}

TEST_F(PinGateTest, ARightPinResetsTheCountAndAClosedWindowCountsNothing) {
    for (const char* keys : {"1111\n", "2222\n", "2468\n", "1111\n", "9999\n", "12", "1234\n"}) {
        type_pin(keys);
        if (QString(keys) == "2468\n") modals.then<manage::manager_menu>([](manage::manager_menu&) {});
        screen->manager_Click();
    }
    EXPECT_EQ(prompter->shown, (QStringList{kWrong, kWrong, kWrong, kWrong, kLocked}))
        << "two wrong, the right one, two wrong, a window closed unconfirmed, the third wrong in a row";
}

TEST_F(PinGateTest, GoingBackClosesThePadConfirmingNothingAndCountingNothing) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        modals.then<manager_pin>([](manager_pin& window) {
            window.show();
            window.Form_KeyPress('1');
            EXPECT_EQ(window.go_back->text(), "返回");
            EXPECT_TRUE(window.go_back->isVisible());
            QTest::mouseClick(window.go_back, Qt::LeftButton);
            EXPECT_FALSE(window.isVisible());
            EXPECT_FALSE(window.confirmed());
        });
        screen->manager_Click();
    }
    EXPECT_TRUE(modals.all_done());
    EXPECT_TRUE(prompter->shown.isEmpty()) << "nothing refused, nothing locked";
    type_pin("2468\n");
    modals.then<manage::manager_menu>([](manage::manager_menu&) {});
    screen->manager_Click();
    EXPECT_EQ(modals.shown.last(), "manage::manager_menu");
}

TEST_F(PinGateTest, WithoutAPinTheButtonOpensTheHubAndThePowerOffMenuAsksAtOnce) {
    ASSERT_TRUE(platform::write_text_lines(core::kSettingsFile, core::default_settings_lines()));
    modals.then<manage::manager_menu>([](manage::manager_menu&) {});
    screen->manager_Click();
    EXPECT_EQ(modals.shown, QStringList{"manage::manager_menu"});
    press("02");
    EXPECT_EQ(screen->menu_state, "10_2");
    press("\n");
    EXPECT_EQ(power.log, QStringList{"end"});
    EXPECT_EQ(modals.shown, QStringList{"manage::manager_menu"}) << "no PIN pad";
}

TEST_F(PinGateTest, APowerOffChoiceAsksForThePinThenTheQuestionThenActs) {
    const struct Case {
        const char* choice;
        QStringList log;
    } cases[] = {{"1", {"shutdown", "end"}}, {"2", {"end"}}};
    for (const Case& c : cases) {
        power.log.clear();
        screen->show_main_menu();
        press("0");
        // Going back on the pad: the menu stays, nothing counted, nothing ended.
        modals.then<manager_pin>([](manager_pin& window) {
            window.show();
            QTest::mouseClick(window.go_back, Qt::LeftButton);
        });
        press(c.choice);
        EXPECT_EQ(screen->menu_state, "10") << c.choice;
        modals.then<manager_pin>([this](manager_pin& window) {
            EXPECT_EQ(screen->menu_state, "10") << "the PIN comes before the question";
            EXPECT_FALSE(screen->Timer1.isActive()) << "the menu's timer would take the pad's keyboard";
            window.show();
            for (const char key : {'2', '4', '6', '8', '\r'}) window.Form_KeyPress(key);
        });
        press(c.choice);
        EXPECT_EQ(screen->menu_state, QString("10_") + c.choice);
        EXPECT_TRUE(screen->Timer1.isActive());
        EXPECT_TRUE(power.log.isEmpty()) << "the right PIN alone ends nothing";
        press("0");
        EXPECT_EQ(screen->menu_state, "10") << "否 after the right PIN";
        EXPECT_TRUE(power.log.isEmpty());
        type_pin("2468\n");
        press(c.choice);
        press("\n");
        EXPECT_EQ(power.log, c.log) << c.choice;
    }
    EXPECT_TRUE(modals.all_done());
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(PinGateTest, WrongPinsOnThePowerOffMenuCountTowardsManagerModesLock) {
    press("0");
    for (const char* choice : {"1", "2"}) {
        type_pin("1357\n");
        press(choice);
        EXPECT_EQ(screen->menu_state, "10") << "no question after a wrong PIN";
    }
    // The third wrong PIN in a row, at the 管理模式 button, locks both.
    type_pin("1357\n");
    screen->manager_Click();
    EXPECT_EQ(prompter->shown, (QStringList{kWrong, kWrong, kLocked}));
    const qsizetype windows = modals.shown.size();
    for (const char* choice : {"1", "2"}) {
        prompter->shown.clear();
        press(QString("0") + choice + "\n");
        EXPECT_EQ(prompter->shown, QStringList{kLocked}) << choice;
        EXPECT_EQ(screen->menu_state, "10") << choice;
        press("0");
    }
    EXPECT_EQ(modals.shown.size(), windows) << "locked: the pad is not shown";
    EXPECT_EQ(modals.shown, QStringList(3, "manage::manager_pin"));
    EXPECT_TRUE(power.log.isEmpty());
}

TEST_F(PinGateTest, ASettingsFileThatCannotBeReadKeepsManagerModeShut) {
    // Setting.ini is there but cannot be read (a folder in its place): the PIN it may hold is unknown.
    ASSERT_TRUE(QFile::remove(core::kSettingsFile));
    ASSERT_TRUE(QDir().mkdir(core::kSettingsFile));
    screen->manager_Click();
    EXPECT_TRUE(modals.shown.isEmpty()) << "neither the PIN window nor the hub";
    EXPECT_EQ(prompter->shown, QStringList{"無法讀取 Setting.ini, 管理模式暫不開放"});
}

class SetManagerPinProgramTest : public testsupport::StationTest {
  protected:
    // Runs the built program with --set-manager-pin on this station, `input` on its standard input, with
    // no display at all; answers its exit code.
    int run_program(const QByteArray& input) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");  // a window would fail to start here
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationDirPath() + "/zintar-karaoke",
                      {"--station", dir_.path(), "--set-manager-pin"});
        EXPECT_TRUE(program.waitForStarted(10000));
        program.write(input);
        program.closeWriteChannel();
        EXPECT_TRUE(program.waitForFinished(30000));
        output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }
    QString output;
};

TEST_F(SetManagerPinProgramTest, StoresAHashOfThePinTypedTwice) {
    ASSERT_TRUE(
        platform::write_text_lines(core::kSettingsFile, {"RecordPath = C:\\Record", "Drive_C = /srv/c"}));
    ASSERT_EQ(run_program("246813\n246813\n"), 0) << output.toStdString();
    const QString record = core::manager_pin_record().value_or(QString());
    EXPECT_TRUE(manage::pin_matches("246813", record));
    EXPECT_FALSE(manage::pin_matches("246814", record));
    EXPECT_EQ(record.section('$', 0, 0).toInt(), manage::kPinIterations);
    EXPECT_FALSE(output.contains("246813")) << "the PIN is never echoed";
    const QStringList lines = *platform::read_text_lines(core::kSettingsFile);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"RecordPath = C:\\Record", "Drive_C = /srv/c"}));
    EXPECT_FALSE(lines.join('\n').contains("= 246813"));
}

TEST_F(SetManagerPinProgramTest, RefusesPinsThatDifferOrAreNoPinsAndChangesNothing) {
    ASSERT_TRUE(platform::write_text_lines(core::kSettingsFile, core::default_settings_lines()));
    for (const QByteArray& input :
         {QByteArray("246813\n135713\n"), QByteArray("12\n12\n"), QByteArray("2468\n2468\n"),
          QByteArray("24681\n24681\n"), QByteArray("abcd\nabcd\n"), QByteArray("2468\n"), QByteArray()}) {
        EXPECT_EQ(run_program(input), 1) << input.toStdString();
        EXPECT_EQ(core::manager_pin_record(), QString()) << input.toStdString();
    }
    EXPECT_EQ(*platform::read_text_lines(core::kSettingsFile), core::default_settings_lines());
}

}  // namespace
