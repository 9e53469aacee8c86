/*
 * Binds the six row labels by outlet name, rounds the score and rank labels when the cell loads
 * from the nib, and fills the labels from one BoardItem.
 */
#include "leaderboard/BoardTableViewCell.h"

#include "common/NSStringZentri.h"
#include "platform/foundation/Format.h"

BoardTableViewCell::BoardTableViewCell() {
    declareOutlet("indexLabel", indexLabel_);
    declareOutlet("nickLabel", nickLabel_);
    declareOutlet("scoreLabel", scoreLabel_);
    declareOutlet("serverLabel", serverLabel_);
    declareOutlet("levelLabel", levelLabel_);
    declareOutlet("timeLabel", timeLabel_);
}

void BoardTableViewCell::awakeFromNib() {
    platform::TableViewCell::awakeFromNib();
    auto score = scoreLabel();
    // Clipping to bounds makes the corner radius shape the label's background: 5 points for the
    // score, 13 for the rank.
    score->layer().setCornerRadius(5);
    score->setClipsToBounds(true);
    auto index = indexLabel();
    index->layer().setCornerRadius(13);
    index->setClipsToBounds(true);
}

void BoardTableViewCell::setData(const BoardItem& item) const {
    // The service's texts are shown as they are, never read as formats.
    nickLabel()->setText(item.nick());
    scoreLabel()->setText(item.score());
    serverLabel()->setText(item.server());
    // The level number is shown through getLevelNameBy, and updatetime through minuteString.
    levelLabel()->setText(platform::format("等级: %@", getLevelNameBy(item.level())));
    timeLabel()->setText(minuteString(item.updatetime()));
}
