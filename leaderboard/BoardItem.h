#pragma once

#include <cstdint>

#include "leaderboard/BaseReplyModel.h"

// One leaderboard entry as the service lists it.
class BoardItem : public BaseReplyModel {
public:
    // Region name, one blank, server name (as uploaded).
    const Text& server() const { return server_; }
    void setServer(Text value) { server_ = std::move(value); }
    const Text& nick() const { return nick_; }
    void setNick(Text value) { nick_ = std::move(value); }
    // Decimal digits.
    const Text& score() const { return score_; }
    void setScore(Text value) { score_ = std::move(value); }
    // The highest tile value of the uploaded game; 0 when the entry has none.
    std::int64_t level() const { return level_; }
    void setLevel(std::int64_t value) { level_ = value; }
    const Text& createtime() const { return createtime_; }
    void setCreatetime(Text value) { createtime_ = std::move(value); }
    const Text& updatetime() const { return updatetime_; }
    void setUpdatetime(Text value) { updatetime_ = std::move(value); }

protected:
    void readFields(platform::JsonFieldReader& reader) override;

private:
    Text server_;
    Text nick_;
    Text score_;
    std::int64_t level_ = 0;
    Text createtime_;
    Text updatetime_;
};
