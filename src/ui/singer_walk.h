// SingerWalk: ordering by singer, as the main screen and the in-play singer panel both offer it. The
// guest picks female singers, male singers or groups in the sex menu (state "2"), a singer by row
// number from the paged singer list ("2_1"), then orders songs by row number from that singer's paged
// song list ("2_2"); Enter "0" in the song list returns to the singer page the guest left.
//
// The two screens differ only where the Options say: how the walk is left, keys taken before the walk
// sees them, whether an entry is first tried as a song number, what an entry naming no singer does,
// and how the pages are printed.
//
// The walk owns nothing: it works on its screen's state and controls (Screen), its page and chosen
// singer among them, and on the shared singer_table and song_table, which the list opened last fills.
// GUI thread only.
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

class SingerWalk {
  public:
    // The screen the walk runs on.
    struct Screen {
        QString& menu_state;             // "2", "2_1" or "2_2" while the walk is on show
        QString& key_input;              // the keys typed so far
        core::OrderQueue& queue;         // the songs ordered here go into it
        int16_t& page_no;                // the page of the list on show
        int16_t& singer_page;            // the singer page to return to from a singer's songs
        QString& chosen_singer_name;     // the singer whose songs are listed
        QLabel& Label1;                  // shows the entry and the messages
        platform::TextCanvas& Picture1;  // the menu and the lists are printed here
    };

    struct Options {
        QString leave_key;                         // the sex-menu key that leaves the walk ("9" or "0")
        std::function<void()> leave;               // leaves the walk
        std::function<bool(int16_t key)> hot_key;  // takes a key before the walk sees it; may be empty
        bool song_number_first = false;  // Enter in either list first tries the entry as a song number
        bool clear_entry_naming_no_singer = false;  // Enter on no singer row empties the entry and label
        NumberedPage singer_page;                   // how a page of singers is printed
        NumberedPage song_page;                     // how a page of a singer's songs is printed
        // Further lines of the sex menu, in place of its blank line (the in-play panel's other lists),
        // and what a key of the sex menu that is none of the walk's does; it answers whether it took it.
        QStringList more_choices = {};
        std::function<bool(const QString& key)> other_choice = {};
    };

    SingerWalk(Screen screen, Options options);

    // The sex menu: state "2", the entry and the label emptied.
    void order_by_singer();
    // The key handler of the three states.
    void order_by_singer_do(int16_t key);
    // State "2_1": the singer list. Key 0 only enters the state.
    void order_by_singer_do_1(int16_t key);
    // State "2_2": one singer's songs. Key 0 only enters the state.
    void order_by_singer_do_2(int16_t key);
    // One page of singer_table, and one page of song_table under the heading "歌手:" + the singer.
    void show_singer_page(int16_t page);
    void show_singer_song_page(int16_t page);

  private:
    // Queues the entry as a song number when it is one: the label shows its title ("點歌已滿!" when the
    // queue is full) and the entry is emptied. Answers whether it was one.
    bool order_entry_as_song_number();
    // Puts the walk in list state `state` and takes the entry keys (digits, "."); answers true when
    // the key needs nothing more (key code 0 only enters the state).
    bool enter_list_state(const QString& state, int16_t key);

    Screen screen_;
    Options options_;
};

}  // namespace ui
