#pragma once

#include <memory>
#include <string>

#include "leaderboard/BoardItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One leaderboard row: rank and score on round theme-coloured labels, the character name, the
// region and server, the level name and the minute of the last update.
class BoardTableViewCell : public platform::TableViewCell {
public:
    BoardTableViewCell();

    std::shared_ptr<platform::Label> indexLabel() const { return indexLabel_.lock(); }
    std::shared_ptr<platform::Label> nickLabel() const { return nickLabel_.lock(); }
    std::shared_ptr<platform::Label> scoreLabel() const { return scoreLabel_.lock(); }
    std::shared_ptr<platform::Label> serverLabel() const { return serverLabel_.lock(); }
    std::shared_ptr<platform::Label> levelLabel() const { return levelLabel_.lock(); }
    std::shared_ptr<platform::Label> timeLabel() const { return timeLabel_.lock(); }

    // Fills every label but the rank, which the screen sets.
    void setData(const BoardItem& item) const;

    void awakeFromNib() override;
    std::string className() const override { return "BoardTableViewCell"; }

    static constexpr const char* kReuseIdentifier = "BoardTableViewCell";

private:
    std::weak_ptr<platform::Label> indexLabel_;
    std::weak_ptr<platform::Label> nickLabel_;
    std::weak_ptr<platform::Label> scoreLabel_;
    std::weak_ptr<platform::Label> serverLabel_;
    std::weak_ptr<platform::Label> levelLabel_;
    std::weak_ptr<platform::Label> timeLabel_;
};
