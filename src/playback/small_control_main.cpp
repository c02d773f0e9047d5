#include "playback/small_control_main.h"

#include <QEvent>
#include <QKeyEvent>
#include <array>
#include <cmath>

#include "core/module1.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "playback/in_play_panels.h"
#include "playback/player.h"
#include "sound/mixer_menu.h"
#include "sound/recording_control.h"

using core::twips_per_pixel;

namespace playback {

namespace {

// The last column ends exactly at the strip's right edge: 2400 + 612 = 3012.
constexpr int kDesignWidth = 3012;  // twips
constexpr int kDesignHeight = 480;
constexpr double kDesignFontPoints = 9;

}  // namespace

small_control_main::small_control_main(player* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), player_(owner) {
    // `button` is the address of the member the loop fills in. The first four columns stand 600
    // apart but are 615 wide, so neighbours overlap by 15 twips.
    struct Design {
        QPushButton** button;
        const char16_t* caption;
        int left, top, width, height;  // twips
        int16_t key;
    };
    // One button a line, as the strip is laid out.
    // clang-format off
    const std::array<Design, 9> design = {{
        {.button = &key_order, .caption = u"1點歌", .left = 0, .top = 0, .width = 615, .height = 255, .key = '1'},
        {.button = &key_browe, .caption = u"2已點", .left = 600, .top = 0, .width = 615, .height = 255, .key = '2'},
        {.button = &key_done, .caption = u"3歌手", .left = 1200, .top = 0, .width = 615, .height = 255, .key = '3'},
        {.button = &key_mixer, .caption = u"4音效", .left = 1800, .top = 0, .width = 615, .height = 255, .key = '4'},
        {.button = &key_exit, .caption = u"0沒事", .left = 2400, .top = 0, .width = 612, .height = 495, .key = '0'},
        {.button = &key_next, .caption = u"5卡歌", .left = 0, .top = 240, .width = 615, .height = 255, .key = '5'},
        {.button = &key_pause, .caption = u"6暫停", .left = 600, .top = 240, .width = 615, .height = 255, .key = '6'},
        {.button = &key_replay, .caption = u"7重唱", .left = 1200, .top = 240, .width = 615, .height = 255, .key = '7'},
        {.button = &key_gomain, .caption = u"8關閉", .left = 1800, .top = 240, .width = 615, .height = 255, .key = '8'},
    }};
    // clang-format on
    setGeometry(0, 0, platform::twips_to_pixels(kDesignWidth), platform::twips_to_pixels(kDesignHeight));
    for (const Design& d : design) {
        auto* button = new QPushButton(QString::fromUtf16(d.caption), this);
        button->setFocusPolicy(Qt::NoFocus);  // typed keys reach the strip itself
        button->setGeometry(platform::twips_to_pixels(d.left), platform::twips_to_pixels(d.top),
                            platform::twips_to_pixels(d.width), platform::twips_to_pixels(d.height));
        platform::set_widget_font(button, platform::kMingFace, kDesignFontPoints);
        const int16_t key = d.key;
        connect(button, &QPushButton::clicked, this, [this, key] { key_press(key); });
        *d.button = button;
    }
    Form_Load();
}

void small_control_main::Form_Load() {
    const double f = 0.5 * platform::screen_width_twips() / kDesignWidth;
    core::scale_control(this, static_cast<float>(f));
    for (QPushButton* button :
         {key_order, key_browe, key_done, key_mixer, key_exit, key_next, key_pause, key_replay, key_gomain}) {
        core::scale_control(button, static_cast<float>(f));
    }
    // Over a paused song the strip offers to play it on: the guests may have paused it from an
    // earlier strip.
    if (player_->wmp1->playState() == MediaPlayer::kPaused) key_pause->setText(QStringLiteral("6播放"));
    const core::Settings& settings = player_->settings();
    move(platform::twips_to_pixels(settings.small_screen_left),
         platform::twips_to_pixels(settings.small_screen_top));
    const QRect exit = key_exit->geometry();
    const double left = settings.small_screen_left + exit.x() * twips_per_pixel;
    const double top = settings.small_screen_top + exit.y() * twips_per_pixel;
    platform::set_cursor_pos(
        static_cast<int>(std::lround((left + 0.8 * exit.width() * twips_per_pixel) / twips_per_pixel)),
        static_cast<int>(std::lround((top + 0.8 * exit.height() * twips_per_pixel) / twips_per_pixel)));
}

void small_control_main::keyPressEvent(QKeyEvent* event) {
    const int16_t key = platform::key_code_of(*event);
    if (key != 0) key_press(key);
}

void small_control_main::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The strip goes when the guests turn to something else, but not when it hid itself for a panel.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !panel_open_) {
        // Focus is tested again once the events already queued are handled, so a loss that was
        // undone meanwhile closes nothing. The call is dropped if the strip is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible() && !isActiveWindow() && !panel_open_) close();
            },
            Qt::QueuedConnection);
    }
}

void small_control_main::key_press(int16_t key) {
    // A song is about to start: it is not held up for as long as a panel stays open.
    if (player_->pausing() && key >= '1' && key <= '4') return;
    if (player_->hot_key(key)) return;
    switch (key) {
        case '0':
            platform::set_cursor_pos(platform::screen_size_pixels().width(),
                                     platform::screen_size_pixels().height());
            close();
            break;
        case '1':
            open_panel(open_order_song_panel);
            break;
        case '2':
            open_panel(open_queue_panel);
            break;
        case '3':
            open_panel(open_singer_panel);
            break;
        case '4':
            open_panel(open_mixer_panel);
            break;
        case '5':
            skip();
            break;
        case '6':
            pause_or_play();
            break;
        case '7':
            sing_again();
            break;
        case '8':
            close();
            player_->close();
            break;
        default:
            break;  // Enter and every other key press nothing
    }
}

void small_control_main::open_panel(void (*open)(player&)) {
    // Set before hide(), because hiding can take the focus away and changeEvent would react to it.
    // `open` must block until its panel is gone, as the strip comes back as soon as it returns.
    panel_open_ = true;
    hide();
    open(*player_);
    panel_open_ = false;
    // A player closed while the panel was up leaves the strip hidden.
    if (!player_->closed()) {
        show();
        activateWindow();
    }
}

void small_control_main::skip() {
    // No test for a playing song or a recording is needed here, since skip_song handles both.
    player_->skip_song();
}

void small_control_main::pause_or_play() {
    if (key_pause->text() == u"6暫停") {
        if (player_->wmp1->playState() != MediaPlayer::kPlaying) return;
        const bool was_recording = player_->recording().recording_on();
        player_->wmp1->pause();
        key_pause->setText(QStringLiteral("6播放"));
        player_->recording().discard_recording(was_recording);
    } else if (player_->wmp1->playState() == MediaPlayer::kPaused) {
        player_->wmp1->play();
        key_pause->setText(QStringLiteral("6暫停"));
    }
}

void small_control_main::sing_again() {
    if (player_->wmp1->playState() != MediaPlayer::kPlaying) return;
    const bool was_recording = player_->recording().recording_on();
    player_->restart_head_song();
    player_->recording().discard_recording(was_recording);
}

void open_mixer_panel(player& owner) {
    sound::open_mixer_panel(owner.mixer_target(), {owner.queue(), owner.recording(), owner.settings()});
}

}  // namespace playback
