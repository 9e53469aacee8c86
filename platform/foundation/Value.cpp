#include "platform/foundation/Value.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const Data& d) {
    std::string out;
    size_t i = 0;
    while (i + 2 < d.size()) {
        unsigned n = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
        i += 3;
    }
    if (i + 1 == d.size()) {
        unsigned n = d[i] << 16;
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == d.size()) {
        unsigned n = (d[i] << 16) | (d[i + 1] << 8);
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

Data unbase64(const std::string& s) {
    Data out;
    unsigned buf = 0;
    int bits = 0;
    for (char c : s) {
        const char* p = c ? std::strchr(kBase64, c) : nullptr;
        if (!p) continue;
        buf = (buf << 6) | static_cast<unsigned>(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buf >> bits) & 0xff));
        }
    }
    return out;
}

nlohmann::json toJ(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::None: return nullptr;
    case Value::Kind::Boolean: return v.boolValue();
    case Value::Kind::Integer: return v.integerValue();
    case Value::Kind::Real: return v.doubleValue();
    case Value::Kind::Text: return *v.text();
    case Value::Kind::Data: return nlohmann::json{{"$data", base64(*v.data())}};
    case Value::Kind::Array: {
        auto a = nlohmann::json::array();
        for (const auto& e : *v.array()) a.push_back(toJ(e));
        return a;
    }
    case Value::Kind::Map: {
        auto o = nlohmann::json::object();
        for (const auto& [k, e] : *v.map()) o[k] = toJ(e);
        return o;
    }
    }
    return nullptr;
}

Value fromJ(const nlohmann::json& j) {
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_number_integer()) return Value(static_cast<long long>(j.get<std::int64_t>()));
    if (j.is_number_unsigned()) return Value(static_cast<long long>(j.get<std::uint64_t>()));
    if (j.is_number_float()) return Value(j.get<double>());
    if (j.is_string()) return Value(j.get<std::string>());
    if (j.is_array()) {
        ValueArray a;
        for (const auto& e : j) a.push_back(fromJ(e));
        return Value(std::move(a));
    }
    if (j.is_object()) {
        if (j.size() == 1 && j.contains("$data") && j["$data"].is_string())
            return Value(unbase64(j["$data"].get<std::string>()));
        ValueMap m;
        for (auto it = j.begin(); it != j.end(); ++it) m[it.key()] = fromJ(it.value());
        return Value(std::move(m));
    }
    return Value();
}

}  // namespace

std::int64_t Value::integerValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer: return std::get<std::int64_t>(v_);
    case Kind::Real: {
        double d = std::get<double>(v_);
        if (!(d == d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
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
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return integerValue() != 0 || (isReal() && doubleValue() != 0.0);
}

std::optional<std::string> Value::stringValue() const {
    switch (kind()) {
    case Kind::Text: return std::get<std::string>(v_);
    case Kind::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Real: {
        nlohmann::json j = std::get<double>(v_);
        return j.dump();
    }
    case Kind::Boolean: return std::string(std::get<bool>(v_) ? "1" : "0");
    default: return std::nullopt;
    }
}

const Value& Value::operator[](const std::string& key) const {
    static const Value none;
    if (const ValueMap* m = map()) {
        auto it = m->find(key);
        if (it != m->end()) return it->second;
    }
    return none;
}

std::string Value::toJson() const {
    return toJ(*this).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Value Value::fromJson(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return Value();
    return fromJ(j);
}

}  // namespace platform
