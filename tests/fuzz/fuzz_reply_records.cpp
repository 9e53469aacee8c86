// A reply body of the leaderboard service, any bytes: parsed as the screens parse it
// (JsonValue) and mapped onto the reply records (JsonModel, JsonFieldReader, BaseReplyModel,
// ListResut, BoardItem, CommonSuccessResult, CommonErrorResult), and each entry formatted as a
// leaderboard row formats it. What the mapper must do: a record exactly for a JSON
// object, every field optional, a text key read as that text, the elements of "list" made as
// BoardItems in order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/NSStringZentri.h"
#include "leaderboard/BoardItem.h"
#include "leaderboard/CommonErrorResult.h"
#include "leaderboard/CommonSuccessResult.h"
#include "leaderboard/ListResut.h"
#include "platform/net/JsonModel.h"

using platform::JsonModel;
using platform::Value;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The field as the mapper must read a JSON text; other kinds are the implementer's to convert.
void checkText(const Value& object, const std::string& key, const std::optional<std::string>& field) {
    const Value& member = object[key];
    if (const std::string* text = member.text()) check(field == *text);
    if (member.isNone()) check(!field);
}

void checkItem(const Value& element, const BoardItem& item) {
    checkText(element, "server", item.server());
    checkText(element, "nick", item.nick());
    checkText(element, "score", item.score());
    checkText(element, "createtime", item.createtime());
    checkText(element, "updatetime", item.updatetime());
    if (element["level"].isNone()) check(item.level() == 0);
    if (element["level"].isInteger()) check(item.level() == element["level"].integerValue());
    // The row's own formatting of the entry.
    (void)getLevelNameBy(item.level());
    auto minute = minuteString(item.updatetime());
    check(minute.has_value() == item.updatetime().has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Value reply = JsonValue(text);

    auto list = JsonModel::modelFromValue<ListResut>(reply);
    auto upload = JsonModel::modelFromValue<CommonSuccessResult>(reply);
    auto error = JsonModel::modelFromValue<CommonErrorResult>(reply);
    auto item = JsonModel::modelFromValue<BoardItem>(reply);
    const bool object = reply.isMap();
    check(list.has_value() == object && upload.has_value() == object && error.has_value() == object &&
          item.has_value() == object);
    if (!object) return 0;

    // "ok" exactly, and nothing else, is an accepted upload.
    const std::string* result = reply["result"].text();
    check(upload->isSuccess() == (result && *result == "ok"));
    checkText(reply, "result", upload->result());
    checkText(reply, "txt_msg", upload->txt_msg());
    checkText(reply, "request", error->request());
    checkText(reply, "error_code", error->error_code());
    checkText(reply, "error", error->error());
    checkItem(reply, *item);

    const Value& entries = reply["list"];
    if (entries.isNone()) check(!list->list());
    if (const platform::ValueArray* elements = entries.array()) {
        check(list->list().has_value());
        std::size_t next = 0;
        for (const Value& element : *elements) {
            if (!element.isMap()) continue;
            check(next < list->list()->size());
            checkItem(element, (*list->list())[next++]);
        }
        check(next == list->list()->size());
    }
    return 0;
}
