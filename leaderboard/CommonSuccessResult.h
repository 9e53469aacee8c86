#pragma once

#include "leaderboard/BaseReplyModel.h"

// The upload reply.
class CommonSuccessResult : public BaseReplyModel {
public:
    const Text& result() const { return result_; }
    void setResult(Text value) { result_ = std::move(value); }
    // The service's message; never shown.
    const Text& txt_msg() const { return txt_msg_; }
    void setTxt_msg(Text value) { txt_msg_ = std::move(value); }

    // The service accepted the upload: "result" is exactly "ok".
    bool isSuccess() const;

protected:
    void readFields(platform::JsonFieldReader& reader) override;

private:
    Text result_;
    Text txt_msg_;
};
