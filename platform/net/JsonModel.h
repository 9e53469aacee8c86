#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/JsonFieldReader.h"

namespace platform {

// The JSON-to-record mapper's record type. A record names its fields in readFields(); the
// mapper fills them from the JSON object's keys of the same names and ignores other keys.
class JsonModel {
public:
    virtual ~JsonModel() = default;

    // Whether the field may be missing; by default every field is required.
    virtual bool propertyIsOptional(const std::string& /*name*/) const { return false; }

    // Fills the record from `json`; false when it is not an object or a required field is missing.
    bool fillFromValue(const Value& json);
    // The same, taking the texts out of `json` rather than copying them.
    bool fillFromValue(Value&& json);

    // A Model filled from `json`, or none (missing input, not an object, a required field missing).
    template <class Model>
    static std::optional<Model> modelFromValue(const Value& json) {
        Model model;
        if (!model.fillFromValue(json)) return std::nullopt;
        return model;
    }
    // The same, taking the texts out of `json`.
    template <class Model>
    static std::optional<Model> modelFromValue(Value&& json) {
        Model model;
        if (!model.fillFromValue(std::move(json))) return std::nullopt;
        return model;
    }

protected:
    virtual void readFields(JsonFieldReader& reader) = 0;
};

template <class Model>
void JsonFieldReader::list(const std::string& key, std::optional<std::vector<Model>>& field) {
    const Value* value = member(key);
    if (!value) return;
    const ValueArray* elements = value->array();
    if (!elements) {
        missing(key);
        return;
    }
    std::vector<Model> out;
    out.reserve(elements->size());
    if (Value* taken = takenMember(key)) {
        for (Value& element : *taken->array())
            if (auto model = JsonModel::modelFromValue<Model>(std::move(element))) out.push_back(std::move(*model));
    } else {
        for (const Value& element : *elements)
            if (auto model = JsonModel::modelFromValue<Model>(element)) out.push_back(std::move(*model));
    }
    field = std::move(out);
}

}  // namespace platform
