// The small window a catalog print shows while it draws: which page is being drawn, a bar of the pages
// done, and a Cancel button that stops the print.
//
// The print owns the window and drives it: start() shows it, each page_started() moves it on and lets
// the station handle events (so Cancel can be pressed), cancelled() tells the print to stop. The window
// blocks input to the other windows while it is up. Tests install a page hook that sees the window each
// time a page starts, and may press Cancel through Cancel_Click().
//
// All on the user-interface thread.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace manage {

class print_progress : public QDialog {
    Q_OBJECT

  public:
    explicit print_progress(QWidget* parent = nullptr);

    QLabel* Label1;              // "正在列印第 N 頁"
    QProgressBar* ProgressBar1;  // pages done of the document's pages
    QPushButton* Cancel;         // "取消列印"

    // Shows the window for a document of `pages` pages, none done yet.
    void start(const QString& title, int pages);
    // The `index`-th page of the document (from 1), numbered `page_number` in the booklet, is being
    // drawn. Handles pending events; answers false once Cancel has been pressed.
    bool page_started(int index, int page_number);
    bool cancelled() const { return cancelled_; }
    // Hides the window.
    void finish();

    void Cancel_Click();

    using PageHook = std::function<void(print_progress& window)>;
    // Installs `hook` (empty removes it), called at every page_started(), and answers the previous one.
    static PageHook set_page_hook(PageHook hook);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    bool cancelled_ = false;
};

}  // namespace manage
