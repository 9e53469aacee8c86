#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/net/CharsetDecoder.h"

using platform::CharsetDecoder;

// Found by fuzz_charset: an empty view with no data behind it was refused by ICU as an argument.
TEST(CharsetDecoderTest, AnEmptyBodyIsAnEmptyTextWhateverItsViewPointsAt) {
    EXPECT_EQ(CharsetDecoder::decode(std::string_view(), ""), "");
    EXPECT_EQ(CharsetDecoder::decode(std::string_view(), "text/html; charset=gbk"), "");
    const std::string empty;
    EXPECT_EQ(CharsetDecoder::decode(empty, "application/json"), "");
    EXPECT_EQ(CharsetDecoder::decode(std::string_view(), "text/plain; charset=x-no-such-set"), std::nullopt);
}
