// manager_song_statu ("曲目狀況"): how many songs the catalog holds, in all and by kind. It counts when
// it is first shown and prints seven lines into its picture area; "離開" or the close box closes it.
//
// Owns its controls. GUI thread only; catalog errors propagate as CatalogError.
#pragma once

#include <QDialog>
#include <QPushButton>

#include "manage/design.h"
#include "platform/text_canvas.h"

namespace manage {

class manager_song_statu : public QDialog {
    Q_OBJECT
  public:
    explicit manager_song_statu(QWidget* parent = nullptr);

    void Form_Load();
    // Counts the catalog and prints the seven lines (once: later activations keep them).
    void Form_Activate();
    void Command1_Click();

    platform::TextCanvas* Picture1 = nullptr;
    QPushButton* Command1 = nullptr;  // 離開

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    DesignedControls designed_;
    bool printed_ = false;
};

}  // namespace manage
