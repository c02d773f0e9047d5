// manager_menu ("Zintar's Karaoke Manager Mode"): the hub of manager mode. It opens each maintenance
// window modally, prints the catalog, shows the song counts, goes back to the song-ordering screen
// ("回主目錄" closes it) or ends the program ("離開點歌系統", once the manager has answered 是 to
// kLeaveQuestion).
//
// open_manager_mode() is what the main screen's "管理模式" button runs: it asks for the manager PIN
// when one is set (ManagerPinGate) and then shows the hub until it is closed.
//
// The hub owns its controls; the windows it opens live only while they are shown. GUI thread only.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <functional>

#include "manage/design.h"

namespace manage {

class ManagerPinGate;

// What "離開點歌系統" asks before it ends the program.
inline const QString kLeaveQuestion = QStringLiteral("確定要離開點歌系統嗎?");

class manager_menu : public QDialog {
    Q_OBJECT
  public:
    // `end_program` ends the whole program ("離開點歌系統"); the program passes one that leaves the
    // application's event loops, tests one that records the call.
    explicit manager_menu(std::function<void()> end_program, QWidget* parent = nullptr);

    void Form_Load();

    void Song_Add_Click();               // 新增歌曲
    void Song_modify_by_singer_Click();  // 修改刪除歌曲資料
    void Command3_Click();               // 修改刪除歌手資料
    void Command4_Click();               // 查看曲目數狀況
    void batch_reg_Click();              // 批次登錄
    void print_new_Click();              // 條件列印
    void Command1_Click();               // 回主目錄
    void Command2_Click();               // 離開點歌系統, after 是 to kLeaveQuestion

    QPushButton* Song_Add = nullptr;
    QPushButton* Song_modify_by_singer = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* batch_reg = nullptr;
    QGroupBox* Frame1 = nullptr;  // 條件列印功能
    QLabel* Label1 = nullptr;     // 從
    QLineEdit* print_start_date = nullptr;
    QLineEdit* keyword = nullptr;
    QLabel* Label2 = nullptr;  // 起開始列印
    QLabel* Label3 = nullptr;  // 請輸入關建字
    QPushButton* print_new = nullptr;
    QPushButton* print_all = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

  private:
    void print_all_Click();        // 列印全部目錄
    void print_condition_Click();  // the conditional print that 條件列印 runs

    std::function<void()> end_program_;
    DesignedControls designed_;
};

// The "管理模式" button: asks `gate` for the manager PIN when one is set, then shows the hub over
// `owner` until it is closed. `end_program` is handed to the hub.
void open_manager_mode(QWidget* owner, ManagerPinGate& gate, const std::function<void()>& end_program);

}  // namespace manage
