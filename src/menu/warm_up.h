// What the main screen and its lists can get ready while the splash is on show.
#pragma once

namespace menu {

// Sets the station's globals, loads the typefaces at the sizes the main screen draws in and prepares the
// catalog's list and song-number queries. A catalog that cannot be read is left for the first guest
// action to report.
void warm_up_main_screen();

}  // namespace menu
