#pragma once

#include <optional>
#include <vector>

#include "leaderboard/BaseReplyModel.h"
#include "leaderboard/BoardItem.h"

// The leaderboard list reply: the entries in the service's order.
class ListResut : public BaseReplyModel {
public:
    using Items = std::optional<std::vector<BoardItem>>;

    // None when the reply had no "list".
    const Items& list() const { return list_; }
    void setList(Items value) { list_ = std::move(value); }
    // Hands the entries over, leaving none.
    Items takeList() { return std::move(list_); }

protected:
    void readFields(platform::JsonFieldReader& reader) override;

private:
    Items list_;
};
