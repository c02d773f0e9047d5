#include "sound/mixer_menu.h"

#include <QDateTime>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

#include "core/module1.h"
#include "core/settings.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "platform/screen.h"
#include "sound/recording_control.h"
#include "sound/score/score_session.h"

namespace sound {

namespace {

constexpr int kDesignWidth = 1560;  // twips
constexpr int kDesignHeight = 1332;
constexpr int kValueLeft = 1200;      // the column of the volume, the key and the channel chosen
constexpr int kScoreRowHeight = 300;  // the score's button under the others
constexpr double kDesignFontPoints = 9;

const QString kRecordCaption = QStringLiteral("9錄音");
const QString kRecordingCaption = QStringLiteral("錄音中");
const QString kRecordAgainCaption = QStringLiteral("重錄");
const QString kRecordFailedCaption = QStringLiteral("錄音失敗");
const QString kNoMicrophoneNote = QStringLiteral("沒有偵測到麥克風");

// The record button while no restart is under way: a take in progress, a take that could not be written,
// or ready to record.
QString record_caption(const RecordingControl& recording) {
    if (recording.recording_on()) return kRecordingCaption;
    return recording.take_failed() ? kRecordFailedCaption : kRecordCaption;
}

}  // namespace

mixer_menu::mixer_menu(MixerTarget* target, Parts parts)
    : QWidget(target->panel_parent(), Qt::Tool | Qt::FramelessWindowHint),
      target_(target),
      queue_(parts.queue),
      recording_(parts.recording),
      settings_(parts.settings) {
    setWindowTitle(QStringLiteral("Mixer"));
    auto place = [](QWidget* control, int left, int top, int width, int height) {
        control->setGeometry(platform::twips_to_pixels(left), platform::twips_to_pixels(top),
                             platform::twips_to_pixels(width), platform::twips_to_pixels(height));
        platform::set_widget_font(control, platform::kMingFace, kDesignFontPoints);
    };
    auto label = [&](const QString& caption, int left, int top, int width) {
        auto* made = new QLabel(caption, this);
        place(made, left, top, width, 255);
        return made;
    };
    // Made in the order of tabs: "4-" is the first control that takes the focus.
    auto button = [&](const QString& caption, int left, int top, int width, int height) {
        auto* made = new QPushButton(caption, this);
        place(made, left, top, width, height);
        made->installEventFilter(this);
        return made;
    };

    // The designed layout, drawn so that every caption the panel shows fits its control at every
    // screen size: the values (volume, key, channel) in the right-hand column inside the panel, and the
    // record, leave and score buttons wide enough for "錄音失敗" and "6評分開" in a column of their own.
    Label2 = label(QStringLiteral("音樂"), 0, 0, 375);
    vol_music[0] = button(QStringLiteral("4-"), 360, 0, 375, 255);
    vol_music[1] = button(QStringLiteral("5+"), 720, 0, 375, 255);
    lb_vol_music = label(QString(), kValueLeft, 0, kDesignWidth - kValueLeft);
    Label3 = label(QStringLiteral("聲道"), 0, 240, 375);
    vol_mic[0] = button(QStringLiteral("1左"), 360, 240, 375, 255);
    vol_mic[1] = button(QStringLiteral("2中"), 720, 240, 375, 255);
    vol_mic[2] = button(QStringLiteral("3右"), 1080, 240, 375, 255);
    Label4 = label(QStringLiteral("音調"), 0, 480, 375);
    // Where the key can be changed, the buttons name the keys that change it, as the volume's do:
    // "7" and "8" stand over "4" and "5" on a numeric keypad.
    const bool key_change = settings_.key_change;
    tune_key[0] = button(key_change ? QStringLiteral("7降") : QStringLiteral("--"), 360, 480, 375, 255);
    tune_key[1] = button(key_change ? QStringLiteral("8升") : QStringLiteral("++"), 720, 480, 375, 255);
    Label5 = label(QString(), kValueLeft, 480, kDesignWidth - kValueLeft);
    Label6 = label(QString(), kValueLeft, 720, kDesignWidth - kValueLeft);
    cmdRecord = button(kRecordCaption, 360, 720, kValueLeft - 360, 300);
    Command1 = button(QStringLiteral("0離開"), 360, 1021, kValueLeft - 360, 300);
    // Under "0離開", where the venue scores the singing; the panel grows by its row.
    const bool score = target_->score_available();
    const int designed_height = kDesignHeight + (score ? kScoreRowHeight : 0);
    setGeometry(0, 0, platform::twips_to_pixels(kDesignWidth), platform::twips_to_pixels(designed_height));
    score_key = button(QString(), 360, 1321, kValueLeft - 360, kScoreRowHeight);
    score_key->setVisible(score);
    connect(score_key, &QPushButton::clicked, this, [this] { Form_KeyPress('6'); });
    lb_record_note = label(kNoMicrophoneNote, 0, designed_height, kDesignWidth);
    lb_record_note->setObjectName(QStringLiteral("lb_record_note"));
    lb_record_note->setVisible(false);

    for (QPushButton* key : tune_key) key->setEnabled(key_change);
    for (int i = 0; i < 2; ++i)
        connect(vol_music[i], &QPushButton::clicked, this, [this, i] { vol_music_Click(i); });
    for (int i = 0; i < 3; ++i)
        connect(vol_mic[i], &QPushButton::clicked, this, [this, i] { vol_mic_Click(i); });
    for (int i = 0; i < 2; ++i)
        connect(tune_key[i], &QPushButton::clicked, this, [this, i] { tune_key_Click(i); });
    connect(cmdRecord, &QPushButton::clicked, this, &mixer_menu::cmdRecord_Click);
    connect(Command1, &QPushButton::clicked, this, &mixer_menu::Command1_Click);

    connect(&recording_, &RecordingControl::state_changed, this, [this] {
        if (!restarting_) show_record_state();
    });
    Form_Load();
}

void mixer_menu::Form_Load() {
    lb_vol_music->setText(QString::number(target_->music_volume() / 10));
    const auto f = static_cast<float>(0.25 * platform::screen_width_twips() / kDesignWidth);
    core::scale_control(this, f);
    for (QWidget* control :
         std::initializer_list<QWidget*>{Label2, vol_music[0], vol_music[1], lb_vol_music, Label3, vol_mic[0],
                                         vol_mic[1], vol_mic[2], Label4, tune_key[0], tune_key[1], Label5,
                                         Label6, cmdRecord, Command1, score_key, lb_record_note}) {
        core::scale_control(control, f);
    }
    // Directly under the record button (the designed one twip is less than a pixel), and the score's
    // button under that.
    Command1->move(Command1->x(), cmdRecord->y() + cmdRecord->height());
    score_key->move(score_key->x(), Command1->y() + Command1->height());
    lb_record_note->move(lb_record_note->x(), height());  // under the panel as designed
    show_record_state();
    if (settings_.key_change) show_key();
    show_score_key();
    move(platform::twips_to_pixels(settings_.small_screen_left),
         platform::twips_to_pixels(settings_.small_screen_top));
    vol_music[0]->setFocus();
}

void mixer_menu::Form_KeyPress(int16_t key) {
    if (target_->hot_key(key)) return;
    switch (key) {
        case '0':
            Command1_Click();
            break;
        case '1':
            target_->set_audio_track(1);
            break;
        case '2':
            target_->set_audio_track(2);
            break;
        case '3':
            target_->set_audio_track(3);
            break;
        case '4':
            change_volume(-10);
            break;
        case '5':
            change_volume(10);
            break;
        case '6':
            if (target_->score_available()) target_->set_scoring_on(!target_->scoring_on());
            show_score_key();
            break;
        case '7':
            change_key(-1);
            break;
        case '8':
            change_key(1);
            break;
        case '9':
            record();
            break;
        default:
            break;
    }
}

void mixer_menu::vol_music_Click(int index) {
    Form_KeyPress(index == 0 ? '4' : '5');
}

void mixer_menu::vol_mic_Click(int index) {
    static const char16_t* const names[] = {u"左", u"中", u"右"};
    Form_KeyPress(static_cast<int16_t>('1' + index));
    Label6->setText(QString::fromUtf16(names[index]));
}

void mixer_menu::tune_key_Click(int index) {
    Form_KeyPress(index == 0 ? '7' : '8');
}

void mixer_menu::change_key(int step) {
    if (!settings_.key_change) return;
    target_->set_key(target_->key() + step);
    show_key();
}

void mixer_menu::show_key() {
    const int key = target_->key();
    Label5->setText(key > 0   ? QStringLiteral("+%1").arg(key)
                    : key < 0 ? QStringLiteral("\u2212%1").arg(-key)
                              : QStringLiteral("0"));
}

void mixer_menu::show_score_key() {
    score_key->setText(target_->scoring_on() ? QStringLiteral("6評分開") : QStringLiteral("6評分關"));
}

void mixer_menu::cmdRecord_Click() {
    record();
}

void mixer_menu::Command1_Click() {
    close();
}

void mixer_menu::keyPressEvent(QKeyEvent* event) {
    const int16_t key = platform::key_code_of(*event);
    if (key != 0) Form_KeyPress(key);
}

bool mixer_menu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto& press = static_cast<const QKeyEvent&>(*event);
    if (press.key() == Qt::Key_Tab || press.key() == Qt::Key_Backtab) return false;  // moves the focus
    if (watched != cmdRecord) {
        const int16_t key = platform::key_code_of(press);
        if (key != 0) Form_KeyPress(key);
    }
    return true;
}

void mixer_menu::change_volume(int step) {
    target_->set_music_volume(std::clamp(target_->music_volume() + step, 0, 100));
    lb_vol_music->setText(QString::number(target_->music_volume() / 10.0));
}

void mixer_menu::record() {
    if (!target_->song_playing()) return;
    const bool again = recording_.recording_on();
    restarting_ = true;
    if (again) cmdRecord->setText(kRecordAgainCaption);

    // Stopping the song ends and saves a recording in progress.
    bool started = false;
    const bool restarted = target_->restart_song([this, again, &started] {
        if (again) {
            recording_.discard_recording(true);  // the saved old take gives way to the new one under its name
        } else {
            recording_.set_record_file(free_recording_file_name(
                settings_.record_path, QDateTime::currentDateTime(), queue_.head().label));
        }
        started = recording_.start_recording(recording_.record_file());
    });
    restarting_ = false;
    // The take may also have stopped writing while the song restarted.
    if (restarted && started && !recording_.take_failed()) recording_.set_recording_on(true);
    show_record_state();
}

void mixer_menu::show_record_state() {
    cmdRecord->setText(record_caption(recording_));
    const bool note = recording_.no_microphone() && !recording_.recording_on();
    lb_record_note->setVisible(note);
    resize(width(), note ? lb_record_note->y() + lb_record_note->height() : lb_record_note->y());
}

void open_mixer_panel(MixerTarget& target, mixer_menu::Parts parts) {
    mixer_menu panel(&target, parts);
    platform::show_modal(panel);
}

}  // namespace sound
