/*
 * Reads one entry's six fields from the reply JSON; "level" is read as an integer and the other
 * five as text.
 */
#include "leaderboard/BoardItem.h"

void BoardItem::readFields(platform::JsonFieldReader& reader) {
    reader.text("server", server_);
    reader.text("nick", nick_);
    reader.text("score", score_);
    reader.integer("level", level_);
    reader.text("createtime", createtime_);
    reader.text("updatetime", updatetime_);
}
