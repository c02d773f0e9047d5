// ChartWalk: the chart (排行榜) and the new songs (新歌), as the main screen and the in-play singer
// panel both offer them. The chart first asks for a kind or all kinds (state "8"), then lists the songs
// sung most over the last 30 days with their play counts ("8_1"); the new songs list at once, newest
// first, with the day each was registered ("9_1"). Both lists are song lists like the others: pages of
// numbered rows across pages, "-" and "+" between the pages that hold songs, a row number and Enter
// orders, Enter "0" goes back (the chart's list to its kind menu, the kind menu's "9" and the new songs'
// Enter "0" to where the walk was opened from).
//
// The walk owns nothing but the notes printed beside the rows: it works on its screen's state and
// controls (its page among them) and on the shared song_table, which the list opened last fills. GUI thread
// only; the catalog's errors escape to the screen's key handler.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "core/order_queue.h"
#include "platform/text_canvas.h"
#include "ui/list_page.h"

namespace ui {

class ChartWalk {
  public:
    struct Screen {
        QString& menu_state;             // "8", "8_1" or "9_1" while the walk is on show
        QString& key_input;              // the keys typed so far
        core::OrderQueue& queue;         // the songs ordered here go into it
        int16_t& page_no;                // the page of the list on show
        QLabel& Label1;                  // shows the entry and the messages
        platform::TextCanvas& Picture1;  // the menu and the lists are printed here
    };

    struct Options {
        std::function<void()> leave;               // back to the menu the walk was opened from
        std::function<bool(int16_t key)> hot_key;  // takes a key before the walk sees it; may be empty
        bool song_number_first = false;            // Enter in a list first tries the entry as a song number
        NumberedPage song_page;                    // how a page of the lists is printed
    };

    ChartWalk(Screen screen, Options options);

    // Whether `state` is one of the walk's.
    static bool owns(const QString& state);

    // The chart's kind menu (state "8").
    void show_chart();
    // The new songs (state "9_1"), page 1. Answers false when there are none: Label1 says so and the
    // state is left as it was.
    bool show_new_songs();
    // The key handler of the walk's states.
    void key_press(int16_t key);
    // Page `page` of the list on show.
    void show_list_page(int16_t page);

    // The chart's and the new songs' messages.
    static inline const QString kNoChart = QStringLiteral("最近還沒有人唱!!");
    static inline const QString kNoNewSongs = QStringLiteral("最近沒有新歌!!");

  private:
    void chart_kind_key(int16_t key);
    void list_key(int16_t key);
    // Fills song_table with `numbers` and `labels` and keeps `notes` for the rows.
    void fill(const QStringList& numbers, const QStringList& labels, QStringList notes);
    int16_t last_page() const;

    Screen screen_;
    Options options_;
    QStringList notes_;   // printed after each row's label: the play count, the registration day
    QString heading_;     // the list's heading line
    int16_t chart_kind_;  // the kind of the chart on show, core::kAllKinds for all
};

}  // namespace ui
