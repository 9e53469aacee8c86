// The local leaderboard service's request handling, driven without a socket: any bytes as a
// form body (after a first byte of switches), decoded into parameters the way cpp-httplib
// decodes them, handed to the service's handler for an upload or a list. The reply is a 200 or
// a 400 with a JSON object; an accepted upload had a server and a nick of valid UTF-8 without
// control characters; after every call the list answers 200 with JSON whose every name is
// such text. Rows written around the checks (the last line of defence) still serialise.
//
// Switches (first byte): 1 sign the call with the right token (the fuzzer could never guess
// it); 2 a list call instead of an upload; 4 also serialise the raw bytes as a row.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/StrictUtf8.h"
#include "tests/support/LeaderboardBoard.h"

using velmora::test::LeaderboardBoard;

namespace {

constexpr const char* kSalt = "qmvrtkolsahne";

void check(bool condition) {
    if (!condition) __builtin_trap();
}

LeaderboardBoard& board() {
    static LeaderboardBoard b(":memory:", kSalt);
    return b;
}

// Strict UTF-8 without control characters, checked apart from the service's own check.
bool isCleanText(std::string_view text) { return velmora::fuzz::isStrictUtf8(text, velmora::fuzz::Controls::Refused); }

std::string first(const httplib::Params& params, const std::string& key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

void sign(httplib::Params& params, const std::string& values) {
    params.erase("token");
    params.emplace("token", LeaderboardBoard::md5Hex(values + kSalt));
}

nlohmann::json parsedReply(const LeaderboardBoard::Reply& reply) {
    check(reply.status == 200 || reply.status == 400);
    auto json = nlohmann::json::parse(reply.json, nullptr, false);
    check(json.is_object());
    if (reply.status == 400) check(json.contains("error_code") && json["result"] == "fail");
    return json;
}

void checkList() {
    const std::string sec = "20260614010509";
    httplib::Params params{{"sec", sec}};
    sign(params, sec);
    const auto json = parsedReply(board().listEntries(params));
    check(json.contains("list") && json["list"].is_array() && json["list"].size() <= LeaderboardBoard::kListLength);
    for (const auto& entry : json["list"])
        check(isCleanText(entry["server"].get<std::string>()) && isCleanText(entry["nick"].get<std::string>()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static unsigned calls = 0;
    if (++calls % 512 == 0) board().clear();  // bounded memory over a long run

    const unsigned switches = data[0];
    const std::string form(reinterpret_cast<const char*>(data) + 1, size - 1);
    httplib::Params params;
    httplib::detail::parse_query_text(form, params);

    if (switches & 2) {
        if (switches & 1) sign(params, first(params, "sec"));
        (void)parsedReply(board().listEntries(params));
    } else {
        if (switches & 1) sign(params, first(params, "score") + first(params, "level"));
        const auto json = parsedReply(board().registerEntry(params));
        if (json["result"] == "ok") {
            check(params.count("server") == 1 && params.count("nick") == 1);
            check(isCleanText(first(params, "server")) && isCleanText(first(params, "nick")));
        }
    }
    checkList();

    if (switches & 4) {
        // Bytes that went around the checks (an old database, a hand edit) still make a list.
        const std::string raw(reinterpret_cast<const char*>(data), size);
        const auto json =
            nlohmann::json::parse(LeaderboardBoard::listJson({{raw, raw, 1, 2, raw, raw}}), nullptr, false);
        check(json.is_object() && json["list"].size() == 1);
    }
    return 0;
}
