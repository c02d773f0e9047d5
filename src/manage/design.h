// Shared pieces of the manager windows: controls laid out at their designed size in twips and scaled
// together when a window loads, today's date in the form the registration screens offer, and
// centring on the screen.
//
// GUI thread only. The controls belong to their window; the list only remembers which to scale.
#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace manage {

class DesignedControls {
  public:
    // Places `control` at (left, top, width, height) in twips with a Kai font of `points`, and
    // remembers it for scale(). Answers `control`.
    template <class Control>
    Control* add(Control* control, int left, int top, int width, int height, double points) {
        place(control, left, top, width, height, points);
        return control;
    }

    // Scales `window`, then every remembered control, by `factor` (core::scale_control).
    void scale(QWidget* window, float factor) const;

  private:
    void place(QWidget* control, int left, int top, int width, int height, double points);
    std::vector<QPointer<QWidget>> controls_;
};

// The entries of the manager's kind lists, "0.台語" ... "7.粵語" (the first character is the code), and
// of the sex lists, "0.女", "1.男", "2.團體或其他".
const QStringList& kind_entries();
const QStringList& sex_entries();

// A registration date as the manager types it: year/month/day (or with "-"), a four-digit year, month
// and day of one or two digits, blanks around allowed. An invalid QDate for anything else.
QDate registration_date(const QString& text);

// Today as year/month/day: four-digit year, two-digit month and day ("2005/03/07").
QString today_text();

// Moves `window` so that its frame is centred on the primary screen.
void center_on_screen(QWidget* window);

}  // namespace manage
