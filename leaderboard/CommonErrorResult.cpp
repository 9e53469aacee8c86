/*
 * Reads the error reply's request, error_code and error fields, all as text.
 */
#include "leaderboard/CommonErrorResult.h"

void CommonErrorResult::readFields(platform::JsonFieldReader& reader) {
    reader.text("request", request_);
    reader.text("error_code", error_code_);
    reader.text("error", error_);
}
