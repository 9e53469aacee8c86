/*
 * Converts Values to and from JSON text through the nlohmann library, and gives the loose readings
 * of one Value as integer, real, boolean or string. Writing goes through toJ, which builds a
 * library document and cuts it off at kMaximumDepth; reading goes through ValueBuilder, a SAX
 * handler that builds the Value directly and refuses the same depth. Data travels both ways as a
 * one-key {"$data": base64} object, so an ordinary object of exactly that shape with a text value
 * also reads back as data.
 */
#include "platform/foundation/Value.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

std::string base64(const Data& d) {
    return base64Encoded(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

nlohmann::json toJ(const Value& v, int depth) {
    // Values are built no deeper than the parse allows; anything deeper is cut off here
    // rather than allowed to exhaust the stack.
    if (depth >= Value::kMaximumDepth && (v.isArray() || v.isMap() || v.isData())) return nullptr;
    switch (v.kind()) {
    case Value::Kind::None: return nullptr;
    case Value::Kind::Boolean: return v.boolValue();
    case Value::Kind::Integer: return v.integerValue();
    case Value::Kind::Real: return v.doubleValue();
    case Value::Kind::Text: return *v.text();
    case Value::Kind::Data: return nlohmann::json{{"$data", base64(*v.data())}};
    case Value::Kind::Array: {
        auto a = nlohmann::json::array();
        for (const auto& e : *v.array()) a.push_back(toJ(e, depth + 1));
        return a;
    }
    case Value::Kind::Map: {
        auto o = nlohmann::json::object();
        for (const auto& [k, e] : *v.map()) o[k] = toJ(e, depth + 1);
        return o;
    }
    }
    return nullptr;
}

// Bytes that two-space indentation adds to the compact form of `j`.
std::size_t indentationCost(const nlohmann::json& j, std::size_t depth) {
    if (!j.is_structured() || j.empty()) return 0;
    // Each element gets a line break and 2 * (depth + 1) spaces, and each object member also a
    // space after its colon.
    const std::size_t perLine = 1 + 2 * (depth + 1) + (j.is_object() ? 1 : 0);
    std::size_t cost = 1 + 2 * depth;  // the closing bracket's line
    // For [1,2] at depth 0: 1 + 2 * 3 = 7, the difference between the indented form (12 bytes) and
    // "[1,2]" (5 bytes).
    for (const auto& e : j) cost += perLine + indentationCost(e, depth + 1);
    return cost;
}

// Builds a Value straight from the parser's events, with an explicit stack, so nesting costs
// heap rather than call depth; documents nested deeper than the limit are refused.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool tooDeep() const { return tooDeep_; }
    Value take() { return std::move(root_); }

    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t n) override { return add(Value(static_cast<long long>(n))); }
    bool number_unsigned(number_unsigned_t n) override {
        // Beyond the signed range a number keeps its magnitude as a real instead of wrapping.
        if (n > static_cast<number_unsigned_t>(INT64_MAX)) return add(Value(static_cast<double>(n)));
        return add(Value(static_cast<long long>(n)));
    }
    bool number_float(number_float_t d, const string_t&) override { return add(Value(d)); }
    bool string(string_t& s) override { return add(Value(std::move(s))); }
    bool binary(binary_t&) override { return add(Value()); }
    bool start_object(std::size_t) override { return open(Value(ValueMap())); }
    bool key(string_t& k) override {
        // The key waits in the top container until add() receives its value.
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(ValueArray())); }
    bool end_array() override { return close(); }
    // Returning false stops the parse and makes sax_parse return false, which fromJson turns into
    // none.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Container {
        Value value;
        std::string key;
    };

    bool open(Value container) {
        // With kMaximumDepth containers already open, the next one would be level 257, so the
        // parse stops and records why.
        if (open_.size() >= static_cast<std::size_t>(Value::kMaximumDepth)) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back({std::move(container), {}});
        return true;
    }

    bool close() {
        Value done = std::move(open_.back().value);
        open_.pop_back();
        // The inverse of toJ's data form: a one-key map whose key is "$data" and whose value is
        // text becomes the decoded bytes.
        if (const ValueMap* m = done.map(); m && m->size() == 1) {
            const Value& encoded = m->begin()->second;
            if (m->begin()->first == "$data" && encoded.isText()) done = Value(base64Decoded(*encoded.text()));
        }
        return add(std::move(done));
    }

    bool add(Value v) {
        if (open_.empty()) {
            root_ = std::move(v);
        } else if (ValueArray* a = open_.back().value.array()) {
            a->push_back(std::move(v));
        } else {
            // A repeated key keeps its last value.
            open_.back().value.map()->insert_or_assign(std::move(open_.back().key), std::move(v));
        }
        return true;
    }

    std::vector<Container> open_;
    Value root_;
    bool tooDeep_ = false;
};

}  // namespace

std::int64_t Value::integerValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer: return std::get<std::int64_t>(v_);
    case Kind::Real: {
        double d = std::get<double>(v_);
        // NaN is the only double unequal to itself; it reads as 0.
        if (!(d == d)) return 0;
        // The bounds sit just inside the 64-bit range (about 9.22e18 either way), so the cast
        // below always has a representable result and larger magnitudes saturate.
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    // strtoll reads a leading decimal number and stops at the first other character: "42px" gives
    // 42, "abc" gives 0.
    case Kind::Text: return std::strtoll(std::get<std::string>(v_).c_str(), nullptr, 10);
    default: return 0;
    }
}

double Value::doubleValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::Real: return std::get<double>(v_);
    case Kind::Text: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    default: return 0.0;
    }
}

bool Value::boolValue() const {
    if (kind() == Kind::Text) {
        const std::string& s = std::get<std::string>(v_);
        if (s.empty()) return false;
        char c = s[0];
        // Only the first character decides: "YES", "true" and "7" are true, while "0", "no" and
        // "-1" are false.
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    // An integer part of 0 still counts as true for a nonzero real: 0.5 gives true.
    return integerValue() != 0 || (isReal() && doubleValue() != 0.0);
}

std::optional<std::string> Value::stringValue() const {
    switch (kind()) {
    case Kind::Text: return std::get<std::string>(v_);
    case Kind::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Real: {
        // A real is spelled by the same JSON writer that toJson uses, so both give the same text
        // for it.
        nlohmann::json j = std::get<double>(v_);
        return j.dump();
    }
    case Kind::Boolean: return std::string(std::get<bool>(v_) ? "1" : "0");
    default: return std::nullopt;
    }
}

const Value& Value::operator[](const std::string& key) const {
    // A missing key, or a Value that is not a map, returns a reference to this one shared none,
    // which lives for the whole program.
    static const Value none;
    if (const ValueMap* m = map()) {
        auto it = m->find(key);
        if (it != m->end()) return it->second;
    }
    return none;
}

std::string Value::toCompactJson() const {
    return toJ(*this, 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Value::toJson() const {
    nlohmann::json j = toJ(*this, 0);
    std::string compact = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Indentation grows with depth: a deep document written indented can be many times its
    // content, so it is written compact once indenting would more than double it.
    if (indentationCost(j, 0) > compact.size()) return compact;
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Value Value::fromJson(const std::string& text) {
    ValueBuilder builder;
    if (!nlohmann::json::sax_parse(text, &builder)) {
        // Only a refusal for depth gets a console line; every other parse error gives none without
        // one.
        if (builder.tooDeep())
            DebugConsole::log("JSON refused as damaged: nested deeper than " + std::to_string(kMaximumDepth) +
                              " levels");
        return Value();
    }
    return builder.take();
}

}  // namespace platform
