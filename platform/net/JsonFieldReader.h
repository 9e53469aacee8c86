#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class JsonModel;

// Reads a record's fields from one JSON object, each from the key of the same name. A missing
// key (or null) leaves the field empty; when the record calls that field required, the record
// is refused. Numbers and texts convert into each other; other kinds count as missing.
class JsonFieldReader {
public:
    JsonFieldReader(const ValueMap& object, const JsonModel& model) : object_(object), model_(model) {}
    // Takes the texts out of `object` rather than copying them (they are left empty).
    struct TakeTexts {};
    JsonFieldReader(ValueMap& object, const JsonModel& model, TakeTexts)
        : object_(object), model_(model), taking_(&object) {}

    void text(const std::string& key, std::optional<std::string>& field);
    void integer(const std::string& key, std::int64_t& field);
    // An array of objects, each made as a Model; elements that make no Model are skipped.
    template <class Model>
    void list(const std::string& key, std::optional<std::vector<Model>>& field);

    // Some required field was missing.
    bool refused() const { return refused_; }

private:
    // The member of that key, or nullptr (noting a missing required field).
    const Value* member(const std::string& key);
    void missing(const std::string& key);

    // The member itself, to be emptied, when texts are taken; nullptr otherwise.
    Value* takenMember(const std::string& key);

    const ValueMap& object_;
    const JsonModel& model_;
    ValueMap* taking_ = nullptr;
    bool refused_ = false;
};

}  // namespace platform
