// main_menu: the station's home screen, open for the whole run.
//
// A narrow column on the left holds the input label Label1 and the on-screen keypad (ui::Keypad); the menu
// area Picture1 fills the rest, and every menu and list is printed into it. Every key, typed or clicked, goes
// to one dispatcher (Picture1_KeyPress), which hands it to the handler of the state named by menu_state. Each
// menu state's procedures live in their own source file (order_by_text_count.cpp, ...).
//
// Owns its controls and the settings it reads as it loads, which it hands to the player; the order queue and
// the phone page's address are the program's, passed in, and outlive the screen. All on the
// user-interface thread.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/order_queue.h"
#include "core/queue_store.h"
#include "core/settings.h"
#include "platform/text_canvas.h"
#include "playback/media_player.h"
#include "sound/score/score_banner.h"
#include "ui/chart_walk.h"
#include "ui/keypad.h"
#include "ui/message_label.h"
#include "ui/qr_badge.h"
#include "ui/singer_walk.h"

namespace menu {

class main_menu : public QWidget, public ui::Keypad {
    Q_OBJECT
  public:
    // `phone_address` (may be null: no QR code) is the phone page's, shown above 管理模式.
    explicit main_menu(core::OrderQueue& queue, const ui::PhoneAddress* phone_address = nullptr,
                       QWidget* parent = nullptr);

    // Setting.ini as Form_Load read it.
    const core::Settings& settings() const { return settings_; }

    // Events, called by Qt and by tests alike.
    void Form_Load();
    void Form_Activate();
    void Timer1_Timer();
    void Picture1_KeyPress(int16_t key);
    void manager_Click();

    // Lays out a keypad button (twips) and gives it its font.
    void Set_num_key(QPushButton* key, int left, int top, int width, int height);

    // The top menu (state "0").
    void show_main_menu();
    void show_main_menu_do(int16_t key);

    // "6.開始唱歌": the full-screen player sings the queue; the top menu comes back when it closes.
    void start_singing();

    // Ordering by title length (states "1", "1_1", "1_2").
    void order_by_text_count();
    void order_by_text_count_do(int16_t key);
    void order_by_text_count_do_1(int16_t key);
    void order_by_text_count_do_2(int16_t key);
    void show_kind_song_page(int16_t page);

    // Ordering by singer (states "2", "2_1", "2_2").
    void order_by_singer();
    void order_by_singer_do(int16_t key);
    void order_by_singer_do_1(int16_t key);
    void order_by_singer_do_2(int16_t key);
    void show_singer_page(int16_t page);
    void show_singer_song_page(int16_t page);

    // The order queue: ordering by number, deleting, moving a song to the head (states "3", "4", "5").
    void order_by_song_num();
    void order_by_song_num_do(int16_t key);
    void delete_song();
    void delete_song_do(int16_t key);
    void intter_song();
    void intter_song_do(int16_t key);
    void show_queue_page(int16_t page);

    // The recordings list and one recording (states "7", "7_1").
    void RecordFile();
    void RecordFile_do(int16_t key);
    void RecordFile_do_1(int16_t key);
    void show_record_page(int16_t page);

    // The chart and the new songs (states "8", "8_1", "9_1"; ui::ChartWalk): "8.排行榜" opens the
    // chart's kind menu, "9.新歌" the new songs, both left back to the top menu.
    void show_chart();
    void show_new_songs();
    void chart_do(int16_t key);

    // The power-off menu (state "10") and the question its two choices ask before they act (states
    // "10_1": end the station and power the computer off; "10_2": end the station only). Only 確定
    // answers yes; 0, named on screen, answers no and brings the menu back, and every other key answers
    // no and goes back to the top menu, so that a key pressed twice or a song number typed into the top
    // menu ends nothing.
    void shutdown_set();
    void shutdown_set_do(int16_t key);
    void shutdown_set_do_1(int16_t key);

    // The queue a run that did not end normally left behind (state "Q"): offered instead of the top
    // menu, at every activation, until the guests keep it ("1") or clear it ("0").
    void offer_kept_queue(const core::KeptQueue& kept);
    void show_kept_queue();
    void kept_queue_do(int16_t key);

    // The size in points of the menu area's type on a screen W x H twips: the integer part of its width
    // in pixels x 27 / 640 (43 at 1024 x 768). A screen wider than 4:3 (a 16:9 television) counts as
    // wide as 4:3 of its height, so that a list's rows, a fourteenth of the height each, still hold one
    // line of it and the page's footer stays on the screen (60 at 1920 x 1080 instead of 81).
    static double menu_font_points(int W, int H);

    // The window manager mode opens in (set by the program; while unset 管理模式 says it is not open).
    void set_manager_opener(std::function<void(main_menu&)> opener) { manager_opener_ = std::move(opener); }

    // Asked when a power-off choice is made, before its question: whether whoever stands at the screen
    // may end the station (the program's asks for the manager PIN when one is set, and counts a wrong
    // one towards manager mode's lock). While unset every choice goes on to its question.
    void set_exit_gate(std::function<bool(main_menu&)> gate) { exit_gate_ = std::move(gate); }

    // Controls.
    platform::TextCanvas* Picture1 = nullptr;
    ui::MessageLabel* Label1 = nullptr;  // the keys typed and the messages, whole in its visible part
    QPushButton* manager = nullptr;
    // The phone page's QR code above 管理模式; held back while manager mode's hub, which would cover
    // half of it, is open.
    ui::QrBadge* phone_badge = nullptr;
    // The score of the song the guests closed the player on, over the menu for three seconds.
    sound::score::ScoreBanner* score_banner = nullptr;
    QRect score_area() const;  // where score_banner shows: right of the menu's lines
    QTimer score_timer;        // hides score_banner
    QTimer Timer1;
    // Never visible: plays the recordings. Made when a recording is to be played and released once it
    // has stopped, ended or been left, so that the menu holds no media engine while it waits; null
    // meanwhile.
    playback::MediaPlayer* wmpMain = nullptr;

    // Screen state.
    QString menu_state = QStringLiteral("0");  // code of the state on show
    QString key_input;                         // keys typed so far in this state
    int16_t page_no = 1;                       // page of the paged list on show
    int16_t chosen_kind = 0;                   // kind picked when ordering by title length
    QString chosen_singer_name;                // singer whose songs are listed
    int16_t singer_page = 1;                   // singer page to go back to from a singer's songs
    QStringList record_files{QString()};       // names in the recordings folder
    int kept_songs = 0;                        // songs of a kept queue still offered back (0: none)
    bool kept_playing = false;                 // the first of them was playing when the run stopped
    int16_t record_index = 0;                  // position in record_files of the chosen recording

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The keys shared by the list states: a digit appends, "." erases the last character. Answers
    // whether the key was one of them; Label1 then shows key_input.
    bool edit_key_input(int16_t key);

    // Steps page_no for "-" and "+" within 1..max_page; answers whether it changed.
    bool step_page(int16_t key);

    // Hands the key to the handler of the state on show.
    void dispatch_key(int16_t key);

    // Prints a page of eight numbered rows on green bars, as the queue and the recordings list show
    // them: row i of page p shows row_text((p - 1) * 8 + i - 1) at print column 3, then "第 p 頁".
    // File names (the recordings) are fitted to their rows as file names, the rest as song labels.
    void show_bar_page(int16_t page, const std::function<QString(int index)>& row_text,
                       bool file_names = false);

    // Enters one of the queue states: captions, a cleared area, page 1 of the queue and `footer`.
    void enter_queue_state(const QString& state, const QString& footer);

    // The keys the queue states share: digits and "." (the label shows the input on its own line),
    // "-" and "+" (redraw with `footer`), Enter "0" (back to the top menu). Answers whether it took the
    // key; Enter with any other input is left to the state.
    bool queue_state_key(int16_t key, const QString& footer);

    // The queue slot of row `row_text` (1..8, as typed) on the page on show, for deleting and moving.
    // Answers -1 and handles the input when no slot is named: empty or above 8 (nothing happens, the
    // digits stay), below 1 (" 輸入錯誤!").
    int queue_slot_of_row(const QString& row_text);

    // A power-off choice ("1" or "2"): through the exit gate to its question.
    void ask_shutdown(int16_t choice);

    // Reads the recordings folder into record_files (one empty name when it holds none).
    void read_record_files();
    // wmpMain, made when there is none.
    playback::MediaPlayer& record_player();
    // Stops and destroys wmpMain, releasing its file, its media engine and its memory.
    void release_record_player();
    // record_path with a backslash after it unless it ends in one.
    QString record_folder_prefix() const;

    core::OrderQueue& queue_;
    const ui::PhoneAddress* phone_address_;
    core::Settings settings_;
    std::function<void(main_menu&)> manager_opener_;
    std::function<bool(main_menu&)> exit_gate_;
    std::unique_ptr<ui::SingerWalk> singer_walk_;  // ordering by singer (states "2", "2_1", "2_2")
    ui::ChartWalk& chart_walk();                   // made on first use
    std::unique_ptr<ui::ChartWalk> chart_walk_;    // the chart and the new songs
};

}  // namespace menu
