// The catalog questions every screen asks, putting an ordered song into the order queue, and the
// loaders that fill the paging tables the song lists are printed from.
//
// Each call reads the catalog at m1().db_path through the songs' and singers' statements
// (core/catalog/songs.h, core/catalog/singers.h) and throws CatalogError as the store does. All on the
// user-interface thread.
#pragma once

#include <QString>
#include <cstdint>

#include "core/module1.h"
#include "core/order_queue.h"

namespace core {

// The singer's name, or "找不到" when no singer has `code`. Singer codes are the catalog's 32-bit
// values: a singer registered as 65537 is not singer 1.
QString singer_name_of(int32_t code);

// The song's title / media path, or "找不到" followed by `number` when no song has that number.
QString song_name_of(const QString& number);
QString song_location_of(const QString& number);

// Appends the song `number` to `queue` with the label title "--" singer, and answers the position it
// took. Leaves the queue unchanged and answers -1 when the number is not in the catalog, or kQueueFull
// when the song is but the queue is full; every negative answer means "not queued".
inline constexpr int kQueueFull = -2;
int queue_song(OrderQueue& queue, const QString& number);

// Each makes its table the list of its query and answers kTrue if the list has at least one row. The
// table reads the rows of a page as it is drawn, a block at a time, and counts the list once (when it
// is longer than one block); a list longer than the table's usual size makes the table longer. A
// song's label carries its singer's name as singer_name_of() gives it.
Flag load_singers_by_sex(int16_t sex);
Flag load_songs_by_singer(int32_t singer_code);
Flag load_songs_by_kind(int16_t kind, int16_t text_count);

// Opens the catalog and prepares the song lists' queries, so the first list a guest asks for costs
// only its first page. Throws CatalogError as every lookup does.
void warm_up_catalog();

}  // namespace core
