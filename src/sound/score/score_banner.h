// score_banner: the score shown large over the picture between songs, with a short comment under it,
// or the one-line note where a song gets no number. A child of the picture; the player hides it when
// the next song's video comes up. User-interface thread.
#pragma once

#include <QLabel>
#include <QRect>
#include <QWidget>

#include "sound/score/singing_score.h"

namespace sound::score {

class ScoreBanner : public QWidget {
    Q_OBJECT
  public:
    explicit ScoreBanner(QWidget* picture);

    // Shows `result` in the middle of the picture, or of `within` (a part of it) when given: the number
    // and its comment, or the note; hides the banner where the result has neither.
    void show_result(const ScoreResult& result, const QRect& within = QRect());

    QLabel* number = nullptr;   // "95"
    QLabel* comment = nullptr;  // "唱得不錯!", or the note in place of a number
};

}  // namespace sound::score
