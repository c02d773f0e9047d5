// start_form: the splash screen the station starts on. It shows background.jpg over the whole screen
// for four seconds, then opens the main screen and closes itself.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

namespace core {

class start_form : public QWidget {
    Q_OBJECT
  public:
    // `open_main` loads and shows the main screen (not modally); it runs once, after the pause.
    explicit start_form(std::function<void()> open_main, QWidget* parent = nullptr);

    void Form_Load();
    void Form_Activate();

    QLabel* Image1 = nullptr;  // stretches the picture to its own size

    // Runs once while the picture is on show, before the pause: what the screens after it can get
    // ready in the splash's four seconds (typefaces, the catalog).
    std::function<void()> warm_up;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::function<void()> open_main_;
    bool activated_ = false;
};

}  // namespace core
