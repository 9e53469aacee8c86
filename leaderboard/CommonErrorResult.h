#pragma once

#include "leaderboard/BaseReplyModel.h"

// An error reply of the service; declared for completeness, read by nothing yet.
class CommonErrorResult : public BaseReplyModel {
public:
    const Text& request() const { return request_; }
    void setRequest(Text value) { request_ = std::move(value); }
    const Text& error_code() const { return error_code_; }
    void setError_code(Text value) { error_code_ = std::move(value); }
    const Text& error() const { return error_; }
    void setError(Text value) { error_ = std::move(value); }

protected:
    void readFields(platform::JsonFieldReader& reader) override;

private:
    Text request_;
    Text error_code_;
    Text error_;
};
