/*
 * Reads result and txt_msg; a missing result is not equal to "ok", so it counts as a failure.
 */
#include "leaderboard/CommonSuccessResult.h"

bool CommonSuccessResult::isSuccess() const { return result_ == "ok"; }

void CommonSuccessResult::readFields(platform::JsonFieldReader& reader) {
    reader.text("result", result_);
    reader.text("txt_msg", txt_msg_);
}
