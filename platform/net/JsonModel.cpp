/*
 * Fills a record by running its readFields over a JsonFieldReader on the object's map. Non-objects
 * fail at once, and a refused reader fails the fill.
 */
#include "platform/net/JsonModel.h"

namespace platform {

bool JsonModel::fillFromValue(const Value& json) {
    const ValueMap* object = json.map();
    if (!object) return false;
    JsonFieldReader reader(*object, *this);
    readFields(reader);
    // Fields read before a refusal stay filled even though false is returned.
    return !reader.refused();
}

bool JsonModel::fillFromValue(Value&& json) {
    ValueMap* object = json.map();
    if (!object) return false;
    JsonFieldReader reader(*object, *this, JsonFieldReader::TakeTexts{});
    readFields(reader);
    return !reader.refused();
}

}  // namespace platform
