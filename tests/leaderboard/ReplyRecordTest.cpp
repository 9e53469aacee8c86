/*
 * Checks how leaderboard reply texts become records through JsonModel::modelFromValue. The upload
 * and list helpers parse the text into a JsonValue and ask for a CommonSuccessResult or a
 * ListResut, and the last test reads a CommonErrorResult the same way. Only JSON objects make
 * records, and field conversion and missing fields are checked for each record kind.
 */
#include <string>

#include "common/NSStringZentri.h"
#include "leaderboard/CommonErrorResult.h"
#include "leaderboard/CommonSuccessResult.h"
#include "leaderboard/ListResut.h"
#include "tests/support/VelmoraTest.h"

using platform::JsonModel;

namespace {

std::optional<CommonSuccessResult> upload(const std::string& json) {
    return JsonModel::modelFromValue<CommonSuccessResult>(JsonValue(json));
}
std::optional<ListResut> list(const std::string& json) { return JsonModel::modelFromValue<ListResut>(JsonValue(json)); }

// Success needs result to equal ok exactly, with no other case and no blanks around it. A missing
// or null result is no success, yet each of these still makes a record.
TEST(ReplyRecordTest, OnlyExactlyOkIsSuccess) {
    const struct {
        std::string json;
        bool success;
    } cases[] = {{R"({"result":"ok","txt_msg":"成功"})", true},
                 {R"({"result":"OK"})", false},
                 {R"({"result":" ok"})", false},
                 {R"({"result":"ok "})", false},
                 {R"({"txt_msg":"x"})", false},
                 {R"({"result":null})", false}};
    for (const auto& c : cases) {
        auto record = upload(c.json);
        ASSERT_TRUE(record) << c.json;
        EXPECT_EQ(record->isSuccess(), c.success) << c.json;
    }
    EXPECT_EQ(upload(R"({"result":"ok","txt_msg":"已记录"})")->txt_msg(), "已记录");
}

TEST(ReplyRecordTest, InputThatIsMissingOrNoObjectGivesNoRecord) {
    // Arrays, even one holding an ok object, text that is no JSON, an empty text, a number and a
    // bare string all give no record of either kind.
    for (const std::string json : {"[]", "[{\"result\":\"ok\"}]", "not json", "", "42", "\"ok\""}) {
        EXPECT_FALSE(upload(json)) << json;
        EXPECT_FALSE(list(json)) << json;
    }
    EXPECT_FALSE(JsonModel::modelFromValue<ListResut>(platform::Value(42)));
}

TEST(ReplyRecordTest, AListReadsEveryEntryAsABoardItem) {
    auto record = list(R"({"list":[
        {"server":"东部 晨曦","nick":"甲","score":"1200","level":256,"createtime":"2026-06-14 09:00:00",
         "updatetime":"2026-06-14 09:30:00","rank":1},
        {"nick":"乙","score":800}, 7, {"nick":"丙","level":"2048"}]})");
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->list());
    const auto& items = *record->list();
    ASSERT_EQ(items.size(), 3u) << "the element that is no object is skipped";
    EXPECT_EQ(items[0].server(), "东部 晨曦");
    EXPECT_EQ(items[0].score(), "1200");
    EXPECT_EQ(items[0].level(), 256);
    EXPECT_EQ(items[0].createtime(), "2026-06-14 09:00:00");
    EXPECT_EQ(items[0].updatetime(), "2026-06-14 09:30:00");
    // Missing keys leave fields empty; numbers and texts convert into each other.
    EXPECT_EQ(items[1].level(), 0);
    EXPECT_EQ(items[1].score(), "800");
    EXPECT_FALSE(items[1].server());
    EXPECT_EQ(items[2].level(), 2048);
}

// An object without a usable list still makes a record. No list key, or a list that is no array,
// leaves list() empty, while an empty array gives an empty list.
TEST(ReplyRecordTest, AListWithoutEntriesStillMakesARecord) {
    auto empty = list("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->list());
    auto none = list(R"({"list":[]})");
    ASSERT_TRUE(none && none->list());
    EXPECT_TRUE(none->list()->empty());
    auto wrong = list(R"({"list":"x"})");
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->list());
}

TEST(ReplyRecordTest, ErrorRepliesReadTheirThreeFields) {
    auto record = JsonModel::modelFromValue<CommonErrorResult>(
        JsonValue(R"({"request":"/user/list.json","error_code":40001,"error":"bad token"})"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->request(), "/user/list.json");
    // The numeric error_code is read back as the text 40001.
    EXPECT_EQ(record->error_code(), "40001");
    EXPECT_EQ(record->error(), "bad token");
}

}  // namespace
