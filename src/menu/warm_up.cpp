#include "menu/warm_up.h"

#include <cmath>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "menu/main_menu.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace menu {

void warm_up_main_screen() {
    // The menu area's and the label's size, and the manager button's, as main_menu::Form_Load sets them.
    const double pixels = platform::screen_width_twips() / static_cast<double>(core::twips_per_pixel);
    platform::warm_font(platform::kKaiFace, main_menu::menu_font_points(platform::screen_width_twips(),
                                                                        platform::screen_height_twips()));
    platform::warm_font(platform::kKaiFace, std::floor(pixels * 20.0 / 800.0));
    try {
        // The splash comes before the main screen sets the station's globals: without them there is no
        // catalog to warm.
        core::init_globals();
        core::warm_up_catalog();
    } catch (const core::CatalogError&) {
    }
}

}  // namespace menu
