/*
 * Fills a record's fields from the members of one JSON object, looked up by key. Each reader call
 * treats an absent or null member as missing. A missing field refuses the record only when the
 * model says that field is not optional. When built with a taking map, texts are moved out of the
 * source object instead of copied.
 */
#include "platform/net/JsonFieldReader.h"

#include "platform/net/JsonModel.h"

namespace platform {

const Value* JsonFieldReader::member(const std::string& key) {
    auto it = object_.find(key);
    if (it == object_.end() || it->second.isNone()) {
        missing(key);
        return nullptr;
    }
    return &it->second;
}

void JsonFieldReader::missing(const std::string& key) {
    // Optional fields are simply left alone. The flag is never reset, so one missing required
    // field refuses the whole record.
    if (!model_.propertyIsOptional(key)) refused_ = true;
}

Value* JsonFieldReader::takenMember(const std::string& key) {
    if (!taking_) return nullptr;
    auto it = taking_->find(key);
    return it == taking_->end() ? nullptr : &it->second;
}

void JsonFieldReader::text(const std::string& key, std::optional<std::string>& field) {
    const Value* value = member(key);
    // On any miss the field keeps whatever value it held before the call.
    if (!value) return;
    if (value->isText()) {
        // taking_ points at the same map as object_, so this finds the very member just checked
        // and can move its text out.
        if (Value* taken = takenMember(key))
            field = std::move(*taken->text());
        else
            field = *value->text();
        return;
    }
    // A number sent for a text reads as its decimal text.
    if (value->isNumber())
        field = value->stringValue();
    else
        missing(key);
}

void JsonFieldReader::integer(const std::string& key, std::int64_t& field) {
    const Value* value = member(key);
    if (!value) return;
    // A text sent for a number reads as its leading integer ("4096" -> 4096, "abc" -> 0).
    if (value->isText() || value->isNumber())
        field = value->integerValue();
    else
        missing(key);
}

}  // namespace platform
