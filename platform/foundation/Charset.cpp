#include "platform/foundation/Charset.h"

#include <memory>

#include "platform/foundation/IcuLibrary.h"

namespace platform {

std::optional<std::string> convertToUtf8(std::string_view bytes, const std::string& charset) {
    const IcuLibrary* icu = IcuLibrary::shared();
    if (!icu) return std::nullopt;
    using Converter = std::unique_ptr<UConverter, decltype(IcuLibrary::ucnv_close)>;
    UErrorCode status = U_ZERO_ERROR;
    Converter source(icu->ucnv_open(charset.c_str(), &status), icu->ucnv_close);
    if (U_FAILURE(status) || !source) return std::nullopt;
    icu->ucnv_setToUCallBack(source.get(), icu->UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    Converter utf8(icu->ucnv_open("UTF-8", &status), icu->ucnv_close);
    if (U_FAILURE(status) || !utf8) return std::nullopt;

    // Every input byte gives at most one UTF-16 unit, and each unit at most three UTF-8 bytes.
    std::string out(bytes.size() * 3 + 1, '\0');
    // An empty view may have no data at all, which ICU refuses as an argument: an empty text
    // is still an empty text.
    const char* in = bytes.empty() ? "" : bytes.data();
    const char* end = in + bytes.size();
    char* target = out.data();
    icu->ucnv_convertEx(utf8.get(), source.get(), &target, out.data() + out.size(), &in, end, nullptr, nullptr, nullptr,
                        nullptr, true, true, &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(target - out.data()));
    out.shrink_to_fit();  // the buffer was sized for the worst case, three times the input
    return out;
}

}  // namespace platform
