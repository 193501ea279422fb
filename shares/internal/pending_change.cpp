#include "shares/internal/pending_change.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/pending_record.h"

namespace zelk::share::set {

namespace {

constexpr const char *kHeader = "#pending share change";
// Two records of six texts of at most a few kilobytes each.
constexpr std::size_t kMaxRecordBytes = 1 << 20;
constexpr ylib::pending::Place kPlace{kPendingChangeDir, "pending_change"};

std::string Hex(const std::string &text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

std::optional<std::string> Unhex(const std::string &hex)
{
    if (hex.size() % 2 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

std::optional<long long> Number(const std::string &text)
{
    if (text.empty() || text.size() > 11) return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return std::nullopt;
    return v;
}

struct Field {
    const char *key;
    std::string ShareFields::*text;
    int ShareFields::*number;
};
const Field kFields[] = {
    {"name", &ShareFields::name, nullptr},         {"comment", &ShareFields::comment, nullptr},
    {"path", &ShareFields::path, nullptr},         {"deny", &ShareFields::deny, nullptr},
    {"write", &ShareFields::write, nullptr},       {"read", &ShareFields::read, nullptr},
    {"ftype", nullptr, &ShareFields::fType},       {"browseable", nullptr, &ShareFields::browseable},
    {"ftpdisable", nullptr, &ShareFields::ftpDisable}, {"lenenckey", nullptr, &ShareFields::lenEncKey},
};

void AppendFields(std::string &out, const char *prefix, const ShareFields &f)
{
    for (const Field &field : kFields) {
        out += std::string(prefix) + field.key + "=";
        out += field.text != nullptr ? Hex(f.*field.text) : std::to_string(f.*field.number);
        out += "\n";
    }
    out += std::string(prefix) + "flags=" + std::to_string(f.flags) + "\n";
}

bool TakeFields(const std::map<std::string, std::string> &lines, const char *prefix, ShareFields &f)
{
    auto get = [&](const char *key) -> const std::string * {
        const auto it = lines.find(std::string(prefix) + key);
        return it == lines.end() ? nullptr : &it->second;
    };
    for (const Field &field : kFields) {
        const std::string *v = get(field.key);
        if (v == nullptr) return false;
        if (field.text != nullptr) {
            const auto text = Unhex(*v);
            if (!text) return false;
            f.*field.text = *text;
        } else {
            const auto n = Number(*v);
            if (!n || *n < INT32_MIN || *n > INT32_MAX) return false;
            f.*field.number = static_cast<int>(*n);
        }
    }
    const std::string *flags = get("flags");
    const auto n = flags != nullptr ? Number(*flags) : std::nullopt;
    if (!n || *n < 0) return false;
    f.flags = static_cast<uint32_t>(*n);
    return !f.name.empty() && !f.path.empty();
}

}  // namespace

ShareFields ShareFields::Of(const ZELKSHARE &share)
{
    auto text = [](const char *s) { return std::string(s != nullptr ? s : ""); };
    ShareFields f;
    f.name = text(share.szName);
    f.comment = text(share.szComment);
    f.path = text(share.szPath);
    f.deny = text(share.szDenyList);
    f.write = text(share.szWriteList);
    f.read = text(share.szReadList);
    f.fType = share.fType;
    f.browseable = share.browseable;
    f.ftpDisable = share.ftpDisable;
    f.lenEncKey = share.lenEncKey;
    f.flags = share.flags;
    return f;
}

ZELKSHARE ShareFields::Record()
{
    ZELKSHARE r{};
    r.szName = name.data();
    r.szComment = comment.data();
    r.szPath = path.data();
    r.szDenyList = deny.data();
    r.szWriteList = write.data();
    r.szReadList = read.data();
    r.fType = fType;
    r.browseable = browseable;
    r.ftpDisable = ftpDisable;
    r.flags = flags;
    r.lenEncKey = lenEncKey;
    return r;
}

std::string PendingChangeText(const PendingChange &change)
{
    std::string text = std::string(kHeader) + "\n";
    AppendFields(text, "old.", change.old);
    AppendFields(text, "new.", change.next);
    text += std::string("kind=") + (change.encrypt ? "encrypt" : change.decrypt ? "decrypt" : "other") + "\n";
    return text;
}

std::optional<PendingChange> ParsePendingChange(const std::string &text)
{
    const std::string header = std::string(kHeader) + "\n";
    if (text.compare(0, header.size(), header) != 0) return std::nullopt;
    std::map<std::string, std::string> lines;
    std::size_t at = header.size();
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        // A record is written whole, last newline included.
        if (nl == std::string::npos) return std::nullopt;
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !lines.emplace(line.substr(0, eq), line.substr(eq + 1)).second)
            return std::nullopt;
    }
    PendingChange change;
    if (!TakeFields(lines, "old.", change.old) || !TakeFields(lines, "new.", change.next))
        return std::nullopt;
    const auto kind = lines.find("kind");
    if (kind == lines.end()) return std::nullopt;
    change.encrypt = kind->second == "encrypt";
    change.decrypt = kind->second == "decrypt";
    if (!change.encrypt && !change.decrypt && kind->second != "other") return std::nullopt;
    return change;
}

int WritePendingChange(const PendingChange &change)
{
    return ylib::pending::Write(kPlace, PendingChangeText(change));
}

std::optional<PendingChange> ReadPendingChange()
{
    const auto text = ylib::pending::Read(kPlace, kMaxRecordBytes);
    if (!text) return std::nullopt;
    auto change = ParsePendingChange(*text);
    if (!change) YLOG_ERR("%s is no record of a share change, not used.", kPendingChangeFile);
    return change;
}

void RemovePendingChange() { ylib::pending::Remove(kPlace); }

}  // namespace zelk::share::set
