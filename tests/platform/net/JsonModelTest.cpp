/*
 * Checks that JsonModel::modelFromValue builds a Sample only when the required "id" can be read,
 * while a missing or unreadable "name" never blocks the record. Sample marks only "name" as
 * optional and reads both fields through the reader, so "id" is the one field whose failure drops
 * the whole record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/JsonModel.h"

using platform::JsonModel;
using platform::Value;

namespace {

// A record whose "id" is required and whose "name" may be missing.
class Sample : public JsonModel {
public:
    std::int64_t id = 0;
    std::optional<std::string> name;
    bool propertyIsOptional(const std::string& key) const override { return key == "name"; }

protected:
    void readFields(platform::JsonFieldReader& reader) override {
        reader.integer("id", id);
        reader.text("name", name);
    }
};

TEST(JsonModelTest, ARequiredFieldThatIsMissingGivesNoRecord) {
    const struct {
        std::string json;
        bool made;
    } cases[] = {{R"({"id":3})", true},       {R"({"id":3,"name":"甲","x":[1]})", true},
                 {R"({"name":"甲"})", false}, {R"({"id":null})", false},
                 {R"({"id":[1]})", false},    {R"({"id":3,"name":{"a":1}})", true}};
    for (const auto& c : cases) {
        auto sample = JsonModel::modelFromValue<Sample>(Value::fromJson(c.json));
        EXPECT_EQ(sample.has_value(), c.made) << c.json;
    }
    // The test expects "12abc" to give 12 and the number 2.5 to give the text "2.5", so a field is
    // converted where it can be rather than refused.
    auto sample = JsonModel::modelFromValue<Sample>(Value::fromJson(R"({"id":"12abc","name":2.5})"));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->id, 12);
    EXPECT_EQ(sample->name, "2.5");
    // An object cannot be read as text, so the record is still made but its optional name stays
    // empty.
    EXPECT_FALSE(JsonModel::modelFromValue<Sample>(Value::fromJson(R"({"id":3,"name":{"a":1}})"))->name);
}

}  // namespace
