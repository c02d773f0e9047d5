/*
 * Shows a song's score, or a note in its place, as a styled panel over the picture. The panel
 * starts hidden with two centred labels; a result with something to say fills them, scales their
 * fonts to the picture's width, then sizes, centres and raises the panel. Mouse events pass
 * through it to the picture.
 */
#include "sound/score/score_banner.h"

#include <QVBoxLayout>

#include "platform/fonts.h"
#include "platform/screen.h"

namespace sound::score {

namespace {

// Room around the text inside the banner: a fiftieth of the screen's width.
int screen_margin() {
    return platform::screen_size_pixels().width() / 50;
}

}  // namespace

ScoreBanner::ScoreBanner(QWidget* picture) : QWidget(picture) {
    setObjectName(QStringLiteral("scoreMsg"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Qt style sheets write the scope :: as --, so the selector must follow any change of
    // namespace or class name.
    setStyleSheet(
        QStringLiteral("sound--score--ScoreBanner { background: rgba(0, 0, 40, 235); border-radius: 16px; }"
                       "QLabel { color: #ffd700; background: transparent; }"));
    number = new QLabel(this);
    comment = new QLabel(this);
    for (QLabel* label : {number, comment}) label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(screen_margin(), screen_margin() / 2, screen_margin(), screen_margin() / 2);
    layout->addWidget(number);
    layout->addWidget(comment);
    hide();
}

void ScoreBanner::show_result(const ScoreResult& result, const QRect& within) {
    if (!result.score && result.note.isEmpty()) {
        hide();
        return;
    }
    const QWidget* picture = parentWidget();
    const QSize screen = picture->size();
    number->setVisible(result.score.has_value());
    number->setText(result.score ? QString::number(*result.score) : QString());
    comment->setText(result.score ? score_comment(*result.score) : result.note);
    platform::set_widget_font(number, platform::kKaiFace, screen.width() * 90.0 / 800.0);
    platform::set_widget_font(comment, platform::kKaiFace, screen.width() * 24.0 / 800.0);
    // Must come after the texts and fonts and before move(), which centres by the new size.
    adjustSize();
    // `within` is in the picture's coordinates, as move() places a child relative to its parent.
    const QRect area = within.isValid() ? within : picture->rect();
    move(area.center() - rect().center());
    raise();
    show();
}

}  // namespace sound::score
