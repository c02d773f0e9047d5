// singer_modify ("歌手資料管理"): adds singers, renames or reclassifies an existing singer, and deletes a
// singer. An existing singer is always chosen through the picker singer_modify_check_singer ("找"),
// which fills the name, the sex and singer_code; "修改" and "刪除" act on that code, whatever has been
// typed into the name box since. A singer's songs stay when the singer goes; the question says how many
// will lose their singer.
//
// Renaming follows the rules of adding: no empty name and no name another singer has.
//
// Owns its controls; the picker lives while it is shown. GUI thread only; catalog errors propagate as
// CatalogError.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <optional>

#include "manage/design.h"

namespace manage {

class singer_modify : public QDialog {
    Q_OBJECT
  public:
    explicit singer_modify(QWidget* parent = nullptr);

    void Form_Load();
    void singer_search_Click();     // 找
    void singer_insert_Click();     // 新增
    void singer_modify_do_Click();  // 修改
    void delete_do_Click();         // 刪除
    void Command1_Click();          // 離開

    int32_t singer_code = 0;  // the singer last chosen in the picker; 0 before any choice

    QLabel* Label2 = nullptr;  // 歌手名稱
    QLineEdit* singer_name = nullptr;
    QPushButton* singer_search = nullptr;
    QLabel* Label3 = nullptr;  // 歌手性別
    QComboBox* singer_sex = nullptr;
    QPushButton* singer_insert = nullptr;
    QPushButton* singer_modify_do = nullptr;
    QPushButton* delete_do = nullptr;
    QPushButton* Command1 = nullptr;

  private:
    // The stored name of the chosen singer, or nothing (after saying "找" is needed) when no singer has
    // singer_code.
    std::optional<QString> chosen_singer_name() const;
    // The checks of adding and renaming after the sex: an empty name, a name another singer than
    // `except` has. Says what is wrong and answers false.
    bool name_is_acceptable(const QString& name, int32_t except, const QString& action) const;

    DesignedControls designed_;
};

}  // namespace manage
