/*
 * Reads the "list" array into BoardItem entries.
 */
#include "leaderboard/ListResut.h"

void ListResut::readFields(platform::JsonFieldReader& reader) { reader.list("list", list_); }
