#pragma once

#include <optional>
#include <string>

#include "platform/net/JsonModel.h"

// The base of the leaderboard's reply records: every field of every record is optional.
class BaseReplyModel : public platform::JsonModel {
public:
    using Text = std::optional<std::string>;

    bool propertyIsOptional(const std::string& name) const override;
};
