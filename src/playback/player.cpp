#include "playback/player.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <vector>

#include "core/lookups.h"
#include "core/play_history.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "platform/screen.h"
#include "playback/small_control_main.h"
#include "ui/qr_badge.h"

using core::m1;

namespace playback {

namespace {

// The player's song as the mixer panel of sound/ sees it.
class PlayerMixerTarget final : public sound::MixerTarget {
  public:
    explicit PlayerMixerTarget(player& owner) : player_(owner) {}

    QWidget* panel_parent() override { return &player_; }
    int music_volume() const override { return player_.wmp1->volume(); }
    void set_music_volume(int volume) override { player_.wmp1->setVolume(volume); }
    bool song_playing() const override { return player_.wmp1->playState() == MediaPlayer::kPlaying; }
    int audio_track() const override { return player_.audio_track(); }
    void set_audio_track(int index) override { player_.set_audio_track(index); }
    bool score_available() const override { return player_.score->score_available(); }
    bool scoring_on() const override { return player_.score->scoring_on(); }
    void set_scoring_on(bool on) override { player_.score->set_scoring_on(on); }
    bool hot_key(int16_t key) override { return player_.hot_key(key) != core::kFalse; }
    int key() const override { return player_.wmp1->keyShift(); }
    void set_key(int semitones) override { player_.wmp1->setKeyShift(semitones); }
    bool restart_song(const std::function<void()>& before_start) override {
        return player_.restart_head_song([this, &before_start] {
            player_.Load_Background(0);
            if (before_start) before_start();
        });
    }

  private:
    player& player_;
};

}  // namespace

UnplayableNote::UnplayableNote(QWidget* picture) : QWidget(picture) {
    setObjectName(QStringLiteral("unplayableMsg"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    // The score banner's colours, so the two read as the station's notes between songs, on a ground
    // that the picture's own lettering does not show through.
    setStyleSheet(
        QStringLiteral("playback--UnplayableNote { background: rgb(0, 0, 40); border-radius: 16px; }"
                       "QLabel { background: transparent; }"));
    heading = new QLabel(this);
    reason = new QLabel(this);
    heading->setStyleSheet(QStringLiteral("color: #ffd700;"));
    reason->setStyleSheet(QStringLiteral("color: #ffffff;"));
    for (QLabel* label : {heading, reason}) label->setAlignment(Qt::AlignCenter);
    hide();
}

void UnplayableNote::show_song(const QString& label, MediaPlayer::Failure failure) {
    const int width = parentWidget()->width();
    platform::set_widget_font(heading, platform::kKaiFace, width * 22.0 / 800.0);
    platform::set_widget_font(reason, platform::kKaiFace, width * 18.0 / 800.0);
    const int margin = width / 50;
    const int widest = std::max(1, width * 8 / 10 - 2 * margin);
    const QString prefix = QStringLiteral("無法播放: ");
    heading->setWordWrap(false);
    heading->setText(prefix + label);
    // Too long for one line, the label goes on after its "--", the singer under the title, rather than
    // wherever the line happens to end.
    const qsizetype dash = label.lastIndexOf(QLatin1String("--"));
    if (heading->sizeHint().width() > widest && dash > 0)
        heading->setText(prefix + label.left(dash + 2) + QLatin1Char('\n') + label.mid(dash + 2));
    reason->setText(unplayable_reason(failure));
    auto size_of = [widest](QLabel* text) {
        text->setWordWrap(false);
        const QSize natural = text->sizeHint();
        if (natural.width() <= widest) return natural;
        text->setWordWrap(true);  // a line still too long goes onto more
        return QSize(widest, text->heightForWidth(widest));
    };
    const QSize top = size_of(heading);
    const QSize bottom = size_of(reason);
    const int text_width = std::max(top.width(), bottom.width());
    heading->setGeometry(margin, margin / 2, text_width, top.height());
    reason->setGeometry(margin, margin / 2 + top.height() + margin / 4, text_width, bottom.height());
    resize(text_width + 2 * margin, reason->geometry().bottom() + 1 + margin / 2);
    raise();
    show();
}

QString unplayable_reason(MediaPlayer::Failure failure) {
    switch (failure) {
        case MediaPlayer::Failure::kMissing:
            return QStringLiteral("找不到歌曲檔案");
        case MediaPlayer::Failure::kUnreadable:
            return QStringLiteral("歌曲檔案無法讀取");
        case MediaPlayer::Failure::kNoEngine:
            return QStringLiteral("播放程式無法啟動");
        default:
            return QStringLiteral("歌曲檔案損壞或格式不符");
    }
}

player::player(core::OrderQueue& queue, core::Settings settings, const ui::PhoneAddress* phone_address,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      queue_(queue),
      settings_(std::move(settings)),
      mixer_target_(std::make_unique<PlayerMixerTarget>(*this)) {
    setWindowTitle(QStringLiteral("Form1"));
    setStyleSheet(QStringLiteral("player { background: black; }"));
    wmp1 = new MediaPlayer(this);
    Image1 = new BackgroundPicture(this);
    Image1->installEventFilter(this);
    new ui::QrBadge(Image1, phone_address);  // the phone page's QR code on the picture between songs
    playerMsg = new QLabel(this);
    // A window of its own inside the player, raised over the video's native window, which would hide
    // a plain child widget.
    playerMsg->setAttribute(Qt::WA_NativeWindow);
    playerMsg->setAttribute(Qt::WA_TransparentForMouseEvents);
    playerMsg->setStyleSheet(
        QStringLiteral("color: #ffd700; background: rgba(0, 0, 40, 170); padding: 4px;"));
    playerMsg->hide();
    trackMsg = new QLabel(this);
    trackMsg->setAttribute(Qt::WA_NativeWindow);  // over the video, as playerMsg
    trackMsg->setAttribute(Qt::WA_TransparentForMouseEvents);
    trackMsg->setStyleSheet(QStringLiteral("color: #ffd700; background: rgba(0, 0, 40, 170); padding: 4px;"));
    trackMsg->hide();
    trackMsgTimer.setSingleShot(true);
    connect(&trackMsgTimer, &QTimer::timeout, trackMsg, &QWidget::hide);
    scoreMsg = new sound::score::ScoreBanner(Image1);
    unplayableMsg = new UnplayableNote(Image1);
    unplayableMsgTimer.setSingleShot(true);
    connect(&unplayableMsgTimer, &QTimer::timeout, unplayableMsg, &QWidget::hide);
    score =
        new sound::score::ScoreSession({[this] { return wmp1->playState() == MediaPlayer::kPlaying; },
                                        [this] { return wmp1->currentPosition(); },
                                        [this] { return wmp1->keyShift(); }, [this] { return audio_track_; }},
                                       this);

    connect(wmp1, &MediaPlayer::Error, this, &player::wmp1_Error);
    connect(wmp1, &MediaPlayer::EndOfStream, this, &player::wmp1_EndOfStream);
    connect(wmp1, &MediaPlayer::Click, this, &player::wmp1_Click);
    connect(wmp1, &MediaPlayer::KeyPress, this, &player::wmp1_KeyPress);
    connect(wmp1, &MediaPlayer::PlayStateChange, this, &player::wmp1_PlayStateChange);
    platform::Clock::set_interval(Timer1, 5000);
    platform::Clock::set_interval(Timer2, 100);
    connect(&Timer1, &QTimer::timeout, this, &player::Timer1_Timer);
    connect(&Timer2, &QTimer::timeout, this, &player::Timer2_Timer);
    // A song ordered from an in-play panel or a phone may become the next one while this one plays.
    connect(&queue_, &core::OrderQueue::changed, this, [this] {
        if (wmp1->playState() == MediaPlayer::kPlaying) update_player_msg();
    });
    // The strip and the panels are windows of their own over the video: the notes move out of their way.
    qApp->installEventFilter(this);
    Form_Load();
}

player::~player() {
    Timer1.stop();
    Timer2.stop();
}

void player::Form_Load() {
    first_activation = core::kTrue;
    setGeometry(QRect(QPoint(0, 0), platform::screen_size_pixels()));
    Load_Background(1);
    wmp1->move(0, 0);
    wmp1->setAutoStart(false);
    wmp1->setMode(QStringLiteral("autoRewind"), false);
    wmp1->setMode(QStringLiteral("loop"), false);
    audio_track_ = 2;
    // The choice the first song starts with. Taken here, not from the first poll that finds a song
    // playing: a "*" pressed as the song starts would otherwise pass for that choice and show no note.
    applied_track_ = audio_track_;
    recording_.set_recording_on(false);

    const QSize screen = platform::screen_size_pixels();
    platform::set_widget_font(playerMsg, platform::kKaiFace, screen.width() * 14.0 / 800.0);
    platform::set_widget_font(trackMsg, platform::kKaiFace, screen.width() * 14.0 / 800.0);
    wmp1->setKeyShift(0);
    playerMsg->setGeometry(static_cast<int>(screen.width() * 0.75), 0, screen.width() / 4,
                           screen.height() / 12);
    Timer1.start();
    Timer2.start();
}

void player::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (first_activation && !activation_queued_) {
        activation_queued_ = true;
        QTimer::singleShot(0, this, &player::Form_Activate);
    }
}

void player::Form_Activate() {
    if (first_activation) {
        first_activation = core::kFalse;
        if (!queue_.empty()) {
            pause_between_songs(3);
            // The watchdog may have started the song while the guests held the strip open (and the
            // song may have failed since, and left the queue empty with its note on the picture).
            const int state = wmp1->playState();
            if (!closed_ && !queue_.empty() &&
                (state == MediaPlayer::kUndefined || state == MediaPlayer::kReady))
                start_head_song();
        }
        open_pending_strip();
    }
}

void player::Load_Background(int16_t mode) {
    const QSize screen = platform::screen_size_pixels();
    if (mode == 1) {
        Image1->setGeometry(QRect(QPoint(0, 0), screen));
        Image1->set_file(m1().app_dir + QStringLiteral("background.jpg"));
        wmp1->resize(1, 1);
        Image1->raise();
        playerMsg->hide();
        trackMsg->hide();
    } else {
        Image1->set_file(QString());
        Image1->resize(1, 1);
        scoreMsg->hide();
        unplayableMsg->hide();
        unplayableMsgTimer.stop();
        wmp1->setGeometry(QRect(QPoint(0, 0), screen));
        wmp1->raise();
        update_player_msg();
    }
    wmp1->setFocus();
}

void player::update_player_msg() {
    const QString next = queue_.size() > 1 ? queue_.at(1).label : QString();
    playerMsg->setText(next.isEmpty() ? QString() : QStringLiteral("下一首: ") + next);
    playerMsg->setVisible(!next.isEmpty());
    place_notes();
}

void player::show_track_msg(const QString& text) {
    trackMsg->setText(text);
    trackMsg->show();
    place_notes();
    platform::Clock::set_interval(trackMsgTimer, 2000);
    trackMsgTimer.start();
}

namespace {

// Whether `window` is one of `owner`'s windows (the strip, a panel, a panel's own window).
bool belongs_to(const QWidget* window, const QWidget* owner) {
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget()) {
        if (w == owner) return true;
    }
    return false;
}

}  // namespace

void player::place_notes() {
    notes_queued_ = false;
    std::vector<QRect> covered;  // in this window's coordinates
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || !belongs_to(window, this)) continue;
        const QRect frame = window->frameGeometry();
        covered.emplace_back(mapFromGlobal(frame.topLeft()), frame.size());
    }
    auto place = [&](QLabel* note, bool right) {
        const int widest = std::max(1, width() / 2);
        note->setWordWrap(false);
        const QSize natural = note->sizeHint();
        const int w = std::min(natural.width(), widest);
        note->setWordWrap(natural.width() > widest);
        const int h = natural.width() > widest ? note->heightForWidth(w) : natural.height();
        QRect at(right ? width() - w : 0, 0, w, h);
        // Down past whatever covers it, as often as another window is then in the way.
        for (size_t tries = 0; tries <= covered.size(); ++tries) {
            const auto in_the_way = std::find_if(covered.begin(), covered.end(),
                                                 [&](const QRect& window) { return window.intersects(at); });
            if (in_the_way == covered.end()) break;
            at.moveTop(in_the_way->bottom() + 1);
        }
        if (at.bottom() >= height()) at.moveBottom(height() - 1);  // whole on the screen, come what may
        note->setGeometry(at);
        note->raise();
        covered.push_back(at);  // the other note keeps clear of this one
    };
    if (trackMsg->isVisible()) place(trackMsg, false);
    if (playerMsg->isVisible()) place(playerMsg, true);
}

void player::queue_place_notes() {
    if (notes_queued_) return;
    notes_queued_ = true;
    QTimer::singleShot(0, this, &player::place_notes);
}

void player::start_head_song() {
    QString location;
    try {
        location = core::song_location_of(queue_.head().number);
    } catch (...) {
        // Without its file the song cannot start; closed media lets the watchdog try it again
        // instead of the poll taking it for a song that ended. The guests hear of a catalog that
        // cannot be read once, not at every try of the watchdog.
        wmp1->close();
        Load_Background(1);
        if (catalog_failing_) return;
        catalog_failing_ = true;
        throw;
    }
    catalog_failing_ = false;
    Load_Background(0);
    wmp1->setURL(QStringLiteral("file://") + location);
    wmp1->play();
    score->song_started(location);
}

void player::pause_between_songs(int16_t seconds) {
    pausing_ = true;
    core::wait_seconds(seconds);
    pausing_ = false;
}

void player::open_pending_strip() {
    if (!strip_pending_ || closed_) return;
    strip_pending_ = false;
    QTimer::singleShot(0, this, &player::open_control_strip);
}

namespace {

// Starts the player's two timers again when the scope ends, however it ends, unless the player closed.
class TimersRestart {
  public:
    explicit TimersRestart(player& p) : player_(p) {}
    ~TimersRestart() {
        if (player_.closed()) return;
        player_.Timer2.start();
        player_.Timer1.start();
    }

  private:
    player& player_;
};

}  // namespace

bool player::play_next() {
    return advance(std::nullopt);
}

bool player::advance(std::optional<MediaPlayer::Failure> failed) {
    Timer2.stop();
    Timer1.stop();
    const TimersRestart restart(*this);
    wmp1->stop();
    wmp1->setKeyShift(0);  // every song starts in its own key
    Load_Background(1);
    const sound::score::ScoreResult scored = score->song_left();
    scoreMsg->show_result(scored);
    if (failed) {
        unplayableMsg->show_song(queue_.head().label, *failed);
        place_picture_notes();
    }
    core::note_song_left(queue_.head().number,
                         scored.score);  // the play history counts a song sung or cut late
    queue_.remove(0);
    bool started = false;
    if (!queue_.empty()) {
        pause_between_songs(3);
        // The guests may have closed the player during the pause.
        if (!closed_) {
            start_head_song();
            started = true;
        }
    } else {
        wmp1->close();
        // The pause the note would have stood in: the picture stays, the note goes after as long.
        if (failed) {
            platform::Clock::set_interval(unplayableMsgTimer, 3000);
            unplayableMsgTimer.start();
        }
    }
    open_pending_strip();
    return started;
}

void player::place_picture_notes() {
    const QRect picture = Image1->rect();
    if (scoreMsg->isHidden()) {
        unplayableMsg->move(picture.center() - unplayableMsg->rect().center());
        return;
    }
    // One above the other, the two together in the middle.
    const int gap = picture.height() / 40;
    const int top = std::max(0, (picture.height() - unplayableMsg->height() - gap - scoreMsg->height()) / 2);
    unplayableMsg->move((picture.width() - unplayableMsg->width()) / 2, top);
    scoreMsg->move((picture.width() - scoreMsg->width()) / 2, top + unplayableMsg->height() + gap);
}

bool player::restart_head_song(const std::function<void()>& before_start) {
    Timer2.stop();
    Timer1.stop();
    const TimersRestart restart(*this);
    wmp1->stop();
    wmp1->close();
    Load_Background(1);
    // The singing cut short gets its score on the picture, and a row of its own in the play history.
    const sound::score::ScoreResult scored = score->song_left();
    scoreMsg->show_result(scored);
    core::note_song_cut(queue_.head().number, scored.score);
    pause_between_songs(2);
    if (closed_) return false;
    if (before_start) before_start();
    start_head_song();
    open_pending_strip();
    return true;
}

bool player::skip_song() {
    if (wmp1->playState() != MediaPlayer::kPlaying) return false;
    const bool was_recording = recording_.recording_on();
    play_next();
    recording_.discard_recording(was_recording);
    return true;
}

void player::Timer2_Timer() {
    if (wmp1->playState() == MediaPlayer::kStopped) play_next();
    if (wmp1->playState() == MediaPlayer::kPlaying) {
        const int32_t track = audio_track_;
        apply_audio_track(track);
        // A choice changed by "*" or the mixer panel, not the one a song starts with.
        if (track != applied_track_) {
            const QString note = audio_track_note(*wmp1, track);
            if (!note.isEmpty()) show_track_msg(note);
        }
        applied_track_ = track;
    }
}

void player::Timer1_Timer() {
    const int state = wmp1->playState();
    if ((state == MediaPlayer::kUndefined || state == MediaPlayer::kReady) && !queue_.empty())
        start_head_song();
}

void player::wmp1_Error() {
    const core::QueueSlot head = queue_.head();
    if (head.number.isEmpty()) {
        play_next();
        return;
    }
    // Whoever looks after the room finds the file in the log; the guests see which song it was.
    qWarning().noquote() << QStringLiteral("song %1 (%2) cannot be played: %3")
                                .arg(head.number, head.label, wmp1->failure_text());
    advance(wmp1->failure());
}

void player::wmp1_EndOfStream(int) {
    core::note_song_ended();
    score->song_ended();
    play_next();
}

void player::wmp1_Click() {
    open_control_strip();
}

void player::wmp1_KeyPress(int16_t key) {
    if (hot_key(key)) return;
    open_control_strip();
}

void player::wmp1_PlayStateChange(int new_state) {
    core::note_play_state(new_state, queue_.head().number);
    recording_.recording_end(new_state);
}

void player::Image1_Click() {
    wmp1_KeyPress(0);
}

void player::open_control_strip() {
    if (closed_) return;
    if (pausing_) {
        // Opened now, the strip would hold the next song for as long as the guests keep it up.
        strip_pending_ = true;
        return;
    }
    small_control_main strip(this);
    platform::show_modal(strip);
}

void player::Form_Unload() {
    if (closed_) return;
    closed_ = true;
    recording_.close_recording();
    Timer1.stop();
    Timer2.stop();
    closing_score_ = score->song_left();
    core::note_song_cut(queue_.head().number, closing_score_.score);
    wmp1->close();
}

void player::closeEvent(QCloseEvent* event) {
    Form_Unload();
    QWidget::closeEvent(event);
}

void player::keyPressEvent(QKeyEvent* event) {
    const int16_t key = platform::key_code_of(*event);
    if (key != 0) {
        wmp1_KeyPress(key);
        return;
    }
    QWidget::keyPressEvent(event);
}

void player::queue_store_release() {
    if (store_release_queued_ || wmp1->headless()) return;
    store_release_queued_ = true;
    QTimer::singleShot(0, this, &player::release_store);
}

void player::release_store() {
    store_release_queued_ = false;
    const bool video_covers =
        isVisible() && wmp1->isVisible() && wmp1->geometry() == rect() && Image1->file().isEmpty();
    QBackingStore* store = backingStore();
    // An empty size, not a small one: Qt then repaints the whole window before it shows any of it again.
    // 0 x 0, not QSize()'s -1 x -1, which the X11 store reads as 65535 x 65535 and warns about.
    if (video_covers && store && !store->size().isEmpty()) store->resize(QSize(0, 0));
}

bool player::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1_Click();
        return true;
    }
    switch (event->type()) {
        case QEvent::Paint:
            // A paint into this window's store (the video's window, a note): let go once it is shown.
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this)
                queue_store_release();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget != this && widget->isWindow() && belongs_to(widget, this)) {
                queue_place_notes();
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

core::Flag player::hot_key(int16_t key) {
    if (key == platform::kKeyMul) {
        int32_t& track = audio_track_;
        if (wmp1->audioLanguageCount() == 2) {
            track = track == 1 ? 2 : 1;
        } else {
            track = track == 1 ? 2 : track == 2 ? 3 : 1;
        }
        return core::kTrue;
    }
    if (key == platform::kKeyDiv) {
        skip_song();
        return core::kTrue;
    }
    return core::kFalse;
}

void player::apply_audio_track(int32_t index) {
    MediaPlayer& media = *wmp1;
    const int count = media.audioLanguageCount();
    if (count >= 3) {
        media.setCurrentAudioLanguageIndex(index);
    } else if (count == 2) {
        media.setCurrentAudioLanguageIndex(index == 1 ? 1 : 2);
    }
    // Heard only on media whose sound is one stereo track.
    media.setStereoChannel(index == 1   ? MediaPlayer::StereoChannel::kLeft
                           : index == 3 ? MediaPlayer::StereoChannel::kRight
                                        : MediaPlayer::StereoChannel::kBoth);
}

QString audio_track_note(const MediaPlayer& media, int32_t index) {
    const int count = media.audioLanguageCount();
    if (count >= 3 && index >= 1 && index <= count) return QStringLiteral("音軌 %1").arg(index);
    if (count == 2) return QStringLiteral("音軌 %1").arg(index == 1 ? 1 : 2);
    if (!media.singleStereoTrack()) return {};
    return index == 1   ? QStringLiteral("左聲道")
           : index == 3 ? QStringLiteral("右聲道")
                        : QStringLiteral("雙聲道");
}

}  // namespace playback
