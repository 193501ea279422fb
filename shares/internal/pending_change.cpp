/*
 * Turns a share change or a deletion batch into text and back, and keeps each kind in a pending
 * record of its own. Writing goes through AppendFields, which adds one "key=value" line per field
 * under a prefix. Reading runs the other way: ReadRecord fetches the text, LinesOf splits it into
 * a map, and TakeFields fills a ShareFields from that map. Both directions walk the same kFields
 * table, so a field added there is written and demanded alike. Apart from an absent "data" line, a
 * missing or malformed value rejects the whole record, so no caller receives a half-filled one.
 */
#include "shares/internal/pending_change.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <span>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/pending_record.h"

namespace zelk::share::set {

namespace {

// The two headers must stay different: LinesOf compares the whole first line, which keeps one kind
// of record from being parsed as the other.
constexpr const char *kHeader = "#pending share change";
constexpr const char *kDeletionHeader = "#pending share deletion";
// Two records of six texts of at most a few kilobytes each.
constexpr std::size_t kMaxRecordBytes = 1 << 20;
// A batch's names and paths, a few kilobytes each at most, for every share
// of the box.
constexpr std::size_t kMaxDeletionBytes = 16 << 20;
// Directory and name here must add up to kPendingChangeFile, which the log message of ReadRecord
// prints.
constexpr ylib::pending::Place kPlace{kPendingChangeDir, "pending_change"};
constexpr ylib::pending::Place kDeletionPlace{kPendingChangeDir, "pending_delete"};

// Two lowercase digits per byte, so a newline or "=" inside a text cannot break the line form:
// "a=b" becomes "613d62". The loop variable is unsigned because a negative char would index before
// the digits.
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

// Reverses Hex and accepts only what Hex writes: uppercase digits and an odd length are refused.
// So is the pair "00", since a NUL would cut the text short once Record() hands it out as a C
// string. An empty input gives an empty text.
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

// Reads a decimal in the joint range of int and uint32_t, so one parser serves the number fields
// and the flags; TakeFields narrows it further. The longest value needed, "-2147483648", has 11
// characters. "99999999999" passes the length test but fails the range.
std::optional<long long> Number(const std::string &text)
{
    if (text.empty() || text.size() > 11) return std::nullopt;
    // strtoll sets errno only on failure, so a value left by an earlier call would reject a good
    // number.
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return std::nullopt;
    return v;
}

// One of the two member pointers is set and the other null; a non-null text selects hexadecimal,
// otherwise the number is written in decimal.
struct Field {
    const char *key;
    std::string ShareFields::*text;
    int ShareFields::*number;
};
const Field kFields[] = {
    {"name", &ShareFields::name, nullptr},         {"path", &ShareFields::path, nullptr},
    {"comment", &ShareFields::comment, nullptr},   {"deny", &ShareFields::deny, nullptr},
    {"write", &ShareFields::write, nullptr},       {"read", &ShareFields::read, nullptr},
    {"ftype", nullptr, &ShareFields::fType},       {"browseable", nullptr, &ShareFields::browseable},
    {"ftpdisable", nullptr, &ShareFields::ftpDisable}, {"lenenckey", nullptr, &ShareFields::lenEncKey},
};
// A deleted share keeps its name and path (the first two) and its flags.
const std::span<const Field> kAllFields(kFields);
// Depends on name and path staying first in kFields. Another field here would also change the four
// lines per share that ParsePendingDeletion counts on.
const std::span<const Field> kDeletedFields = kAllFields.first(2);

void AppendFields(std::string &out, const std::string &prefix, const ShareFields &f,
                  std::span<const Field> fields = kAllFields)
{
    for (const Field &field : fields) {
        out += prefix + field.key + "=";
        out += field.text != nullptr ? Hex(f.*field.text) : std::to_string(f.*field.number);
        out += "\n";
    }
    // The flags stand outside the table because they are a uint32_t, which neither member pointer
    // of Field can address.
    out += prefix + "flags=" + std::to_string(f.flags) + "\n";
}

using Lines = std::map<std::string, std::string>;

// On false, f may already hold some of the fields, so callers must discard it. An empty name or
// path is refused even when its line is present.
bool TakeFields(const Lines &lines, const std::string &prefix, ShareFields &f,
                std::span<const Field> fields = kAllFields)
{
    auto get = [&](const char *key) -> const std::string * {
        const auto it = lines.find(prefix + key);
        return it == lines.end() ? nullptr : &it->second;
    };
    for (const Field &field : fields) {
        const std::string *v = get(field.key);
        if (v == nullptr) return false;
        if (field.text != nullptr) {
            const auto text = Unhex(*v);
            if (!text) return false;
            f.*field.text = *text;
        } else {
            const auto n = Number(*v);
            // Number lets through up to 4294967295 for the flags; 3000000000 is valid there but
            // would not fit an int field.
            if (!n || *n < INT32_MIN || *n > INT32_MAX) return false;
            f.*field.number = static_cast<int>(*n);
        }
    }
    const std::string *flags = get("flags");
    const auto n = flags != nullptr ? Number(*flags) : std::nullopt;
    // Only the sign needs testing, as Number already caps the value at UINT32_MAX and the cast
    // then loses nothing.
    if (!n || *n < 0) return false;
    f.flags = static_cast<uint32_t>(*n);
    return !f.name.empty() && !f.path.empty();
}

// The "key=value" lines after the header; nullopt when the text is not
// such a record.
std::optional<Lines> LinesOf(const std::string &text, const char *header)
{
    // With the newline included, a longer first line that merely begins with the header does not
    // match.
    const std::string head = std::string(header) + "\n";
    if (text.compare(0, head.size(), head) != 0) return std::nullopt;
    Lines lines;
    std::size_t at = head.size();
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        // A record is written whole, last newline included.
        if (nl == std::string::npos) return std::nullopt;
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        const std::size_t eq = line.find('=');
        // The split is at the first "=". A repeated key makes emplace fail and rejects the record,
        // so no line silently overrides another.
        if (eq == std::string::npos || !lines.emplace(line.substr(0, eq), line.substr(eq + 1)).second)
            return std::nullopt;
    }
    return lines;
}

// The record there as parse reads it; nullopt when there is none or it
// is not one (logged).
template <typename Record>
std::optional<Record> ReadRecord(const ylib::pending::Place &place, std::size_t maxBytes,
                                 std::optional<Record> (*parse)(const std::string &),
                                 const char *file, const char *kind)
{
    const auto text = ylib::pending::Read(place, maxBytes);
    if (!text) return std::nullopt;
    auto record = parse(*text);
    if (!record) YLOG_ERR("%s is no record of a share %s, not used.", file, kind);
    return record;
}

}  // namespace

// Copies the texts, so the result does not depend on the share's pointers. A null text becomes an
// empty one, and Record() later returns it as a pointer to "", not as null.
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
    // Encrypt is tested first: a change with both flags set would read back as an encryption only.
    text += std::string("kind=") + (change.encrypt ? "encrypt" : change.decrypt ? "decrypt" : "other") + "\n";
    text += std::string("data=") + (change.copied ? "copy" : "share") + "\n";
    return text;
}

// Values are looked up by key, so the order of the lines does not matter and unknown keys are
// ignored, unlike in a deletion record.
std::optional<PendingChange> ParsePendingChange(const std::string &text)
{
    const auto parsed = LinesOf(text, kHeader);
    if (!parsed) return std::nullopt;
    const Lines &lines = *parsed;
    PendingChange change;
    if (!TakeFields(lines, "old.", change.old) || !TakeFields(lines, "new.", change.next))
        return std::nullopt;
    const auto kind = lines.find("kind");
    if (kind == lines.end()) return std::nullopt;
    change.encrypt = kind->second == "encrypt";
    change.decrypt = kind->second == "decrypt";
    if (!change.encrypt && !change.decrypt && kind->second != "other") return std::nullopt;
    // A record without the line was written before a decryption said where
    // its data is: the encrypted folder still holds it then.
    const auto data = lines.find("data");
    if (data != lines.end() && data->second != "copy" && data->second != "share") return std::nullopt;
    change.copied = data != lines.end() && data->second == "copy";
    return change;
}

int WritePendingChange(const PendingChange &change)
{
    return ylib::pending::Write(kPlace, PendingChangeText(change));
}

std::optional<PendingChange> ReadPendingChange()
{
    return ReadRecord(kPlace, kMaxRecordBytes, ParsePendingChange, kPendingChangeFile, "change");
}

void RemovePendingChange() { ylib::pending::Remove(kPlace); }


// Shares are numbered from 0 as key prefixes: two shares give "count=2", then "0.name", "0.path",
// "0.flags", "0.clean" and the same for "1.", nine lines after the header. An empty batch is just
// "count=0" and parses back as such.
std::string PendingDeletionText(const PendingDeletion &deletion)
{
    std::string text = std::string(kDeletionHeader) + "\n";
    text += "count=" + std::to_string(deletion.shares.size()) + "\n";
    for (std::size_t i = 0; i < deletion.shares.size(); ++i) {
        const std::string prefix = std::to_string(i) + ".";
        AppendFields(text, prefix, deletion.shares[i].share, kDeletedFields);
        text += prefix + "clean=" + (deletion.shares[i].cleanData ? "1" : "0") + "\n";
    }
    return text;
}

std::optional<PendingDeletion> ParsePendingDeletion(const std::string &text)
{
    const auto parsed = LinesOf(text, kDeletionHeader);
    if (!parsed) return std::nullopt;
    const Lines &lines = *parsed;
    const auto count = lines.find("count");
    const auto n = count != lines.end() ? Number(count->second) : std::nullopt;
    // Four lines per share and the count: nothing else may be there.
    if (!n || *n < 0 || lines.size() != static_cast<std::size_t>(*n) * 4 + 1) return std::nullopt;
    PendingDeletion deletion;
    // The size test above bounds this loop: a huge count without its lines never gets here. As
    // keys are unique, finding all four per index also proves that no stray line exists.
    for (long long i = 0; i < *n; ++i) {
        const std::string prefix = std::to_string(i) + ".";
        PendingDeletion::Share share;
        const auto clean = lines.find(prefix + "clean");
        if (!TakeFields(lines, prefix, share.share, kDeletedFields) || clean == lines.end() ||
            (clean->second != "0" && clean->second != "1"))
            return std::nullopt;
        share.cleanData = clean->second == "1";
        deletion.shares.push_back(std::move(share));
    }
    return deletion;
}

int WritePendingDeletion(const PendingDeletion &deletion)
{
    const std::string text = PendingDeletionText(deletion);
    // This is the limit ReadPendingDeletion reads with, so a batch beyond it is refused before
    // anything is written.
    if (text.size() > kMaxDeletionBytes) {
        YLOG_ERR("The deletion of %zu shares is too large to record.", deletion.shares.size());
        return -1;
    }
    return ylib::pending::Write(kDeletionPlace, text);
}

std::optional<PendingDeletion> ReadPendingDeletion()
{
    return ReadRecord(kDeletionPlace, kMaxDeletionBytes, ParsePendingDeletion, kPendingDeletionFile,
                      "deletion");
}

bool RemovePendingDeletion() { return ylib::pending::Remove(kDeletionPlace); }

}  // namespace zelk::share::set
