#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Value;
using ValueArray = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;

// The one dynamic value shared by user defaults, notification objects and parsed JSON.
class Value {
public:
    enum class Kind { None, Boolean, Integer, Real, Text, Data, Array, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(ValueArray a) : v_(std::move(a)) {}
    Value(ValueMap m) : v_(std::move(m)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNone() const { return kind() == Kind::None; }
    bool isBool() const { return kind() == Kind::Boolean; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isData() const { return kind() == Kind::Data; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isMap() const { return kind() == Kind::Map; }

    // Foundation-style loose readings: numbers from texts, texts from numbers.
    std::int64_t integerValue() const;
    double doubleValue() const;
    bool boolValue() const;
    std::optional<std::string> stringValue() const;

    // Strict accessors; empty results when the kind differs.
    const std::string* text() const { return std::get_if<std::string>(&v_); }
    const Data* data() const { return std::get_if<Data>(&v_); }
    const ValueArray* array() const { return std::get_if<ValueArray>(&v_); }
    const ValueMap* map() const { return std::get_if<ValueMap>(&v_); }
    std::string* text() { return std::get_if<std::string>(&v_); }
    ValueArray* array() { return std::get_if<ValueArray>(&v_); }
    ValueMap* map() { return std::get_if<ValueMap>(&v_); }

    // Member of a map, or none.
    const Value& operator[](const std::string& key) const;

    // Deepest nesting of arrays and maps that fromJson accepts; deeper documents are refused
    // (with a console line) so that no conversion or copy of a Value runs out of stack.
    static constexpr int kMaximumDepth = 256;

    // JSON: data becomes {"$data": base64}; text that is not UTF-8 is written with U+FFFD in its
    // place. fromJson gives none on any parse error.
    std::string toJson() const;
    // On one line, without indentation: a line feed can only stand escaped inside a text.
    std::string toCompactJson() const;
    static Value fromJson(const std::string& text);

    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, ValueArray, ValueMap> v_;
};

}  // namespace platform
