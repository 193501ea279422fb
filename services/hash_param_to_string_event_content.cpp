/*
 * Extends a JSON object that is still open with members taken from two hashes: the values go in
 * directly, the extras as a nested "extra_data" object. The C entry works on a copy and writes it
 * back after all keys were found, so a failure leaves szContent unchanged. The object's closing
 * brace is left to the caller, and the size checks keep room for it.
 */
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "services/internal/push.h"
#include "zelk_pushservice.h"

namespace {

// A placeholder's member name: "%NAME%" gives NAME; a key without its two
// percent signs is taken whole.
std::string MemberName(const std::string &key)
{
    // In "%NAME%" the last '%' is at 5, so substr(1, 4) gives "NAME"; in "%NAME" it is at 0 and
    // the key stays whole.
    const std::size_t last = key.rfind('%');
    if (key.size() >= 2 && key.front() == '%' && last != 0 && last != std::string::npos)
        return key.substr(1, last - 1);
    return key;
}

// ,"name":"value" when it fits within max characters with room left for
// the closing brace; nothing otherwise, so a member is never cut.
bool AppendMember(std::string &out, const std::string &name, const char *value, std::size_t max)
{
    std::string member = ",\"" + ylib::push::JsonEscape(name) + "\":\"" + ylib::push::JsonEscape(value) + "\"";
    // With max 100 and 80 characters in out, a member of 19 just fits: 80 + 19 + 1 is 100.
    if (out.size() + member.size() + 1 > max)
        return false;
    out += member;
    return true;
}

} // namespace

namespace ylib::push {

int AppendEventMembers(std::string &text, const YLIBSZHASH *pshValues, const std::vector<std::string> &valueKeys,
                       const YLIBSZHASH *pshExtra, const std::vector<std::string> &extraKeys, std::size_t max)
{
    for (const std::string &key : valueKeys) {
        const char *value = YLIBCSzHashGetValue(pshValues, key.c_str());
        // A key without a value fails the whole call, whereas a member that does not fit is logged
        // and skipped.
        if (value == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            return -1;
        }
        if (!AppendMember(text, MemberName(key), value, max))
            YLOG_ERR("Event member %s left out: the text is full", MemberName(key).c_str());
    }
    if (pshExtra != nullptr && !extraKeys.empty()) {
        std::string extra = ",\"extra_data\":{";
        bool first = true;
        for (const std::string &key : extraKeys) {
            const char *value = YLIBCSzHashGetValue(pshExtra, key.c_str());
            if (value == nullptr) {
                YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
                return -1;
            }
            std::string member = std::string(first ? "" : ",") + "\"" + JsonEscape(key) + "\":\"" +
                                 JsonEscape(value) + "\"";
            // Room for this object's brace and the event's.
            if (text.size() + extra.size() + member.size() + 2 > max)
                continue;
            extra += member;
            // Cleared once a member is really in, so skipped ones before it leave no stray comma.
            first = false;
        }
        extra += '}';
        // The nested object goes in whole or not at all; with no member fitting, an empty one may
        // still be added.
        if (text.size() + extra.size() + 1 <= max)
            text += extra;
    }
    return 0;
}

} // namespace ylib::push

extern "C" int HashParamToStringEventContent(PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra, char *szContent,
                                             int cbContent)
{
    if (ppshValues == nullptr || *ppshValues == nullptr || szContent == nullptr || cbContent < 1)
        return -1;
    const std::size_t max = static_cast<std::size_t>(cbContent - 1);
    // Reads at most max characters, so a buffer without a terminator is not overrun.
    std::string text(szContent, strnlen(szContent, max));
    const YLIBSZHASH *extra = ppshExtra != nullptr && *ppshExtra != nullptr && (*ppshExtra)->nItem > 0
                                  ? *ppshExtra
                                  : nullptr;
    if (ylib::push::AppendEventMembers(text, *ppshValues, ylib::push::Keys(*ppshValues), extra,
                                       ylib::push::Keys(extra), max) != 0)
        return -1;
    // text stays within max, so its terminator fits in cbContent.
    std::memcpy(szContent, text.c_str(), text.size() + 1);
    return 0;
}
