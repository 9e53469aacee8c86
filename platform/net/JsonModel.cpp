#include "platform/net/JsonModel.h"

namespace platform {

bool JsonModel::fillFromValue(const Value& json) {
    const ValueMap* object = json.map();
    if (!object) return false;
    JsonFieldReader reader(*object, *this);
    readFields(reader);
    return !reader.refused();
}

}  // namespace platform
