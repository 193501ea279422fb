/*
 * Turns a list of account changes into the text of a small record and back, and passes that text
 * to the store that keeps the files. Each function takes a kind and gets the file, header and line
 * shape for it from one lookup, so the writer and the parser agree on the form. Writing formats
 * the complete text before the store is called, and reading accepts a text as a whole or not at
 * all.
 */
#include "accounts/internal/pending_rename.h"

#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "core/internal/pending_record.h"

namespace zelk::user {

namespace {

struct KindInfo {
    const char *name;    // in the record folder
    const char *path;
    const char *header;  // the first line
    bool twoNames;       // "<id>:<from>:<to>", else "<id>:<name>"
};

KindInfo info_of(PendingKind kind)
{
    switch (kind) {
    case PendingKind::GroupRenames:
        return {"pending_group_rename", "/usr/zelk/etc/user_set/pending_group_rename",
                "#pending group renames", true};
    case PendingKind::UserHomes:
        return {"pending_homes", "/usr/zelk/etc/user_set/pending_homes", "#pending user homes",
                false};
    case PendingKind::UserRenames:
        break;
    }
    // User renames leave the switch to end here, so each path through the function returns a
    // value.
    return {"pending_rename", kPendingRenameFile, "#pending user renames", true};
}

ylib::pending::Place place_of(const KindInfo &k) { return {kPendingRenameDir, k.name}; }

// A change touches at most a few thousand accounts; anything larger is no
// record of ours.
constexpr size_t kMaxRecordBytes = 1 << 20;

bool fits_line(const std::string &name)
{
    // The count of 3 covers the colon and the two line-break characters but not the literal's own
    // zero, hence the separate search for a zero byte.
    return !name.empty() && name.find_first_of(":\r\n", 0, 3) == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> PendingText(PendingKind kind, const std::vector<PendingRename> &items)
{
    const KindInfo k = info_of(kind);
    std::string text = std::string(k.header) + "\n";
    for (const auto &r : items) {
        // The second name is checked only where it is written. With one name per line it is
        // dropped, and reading the record back sets both names to the first.
        if (!fits_line(r.from) || (k.twoNames && !fits_line(r.to)))
            return std::nullopt;
        text += std::to_string(r.uid) + ":" + r.from;
        if (k.twoNames)
            text += ":" + r.to;
        text += "\n";
    }
    return text;
}

std::optional<std::vector<PendingRename>> ParsePending(PendingKind kind, const std::string &text)
{
    const KindInfo k = info_of(kind);
    const std::string header = std::string(k.header) + "\n";
    // The header is compared with its newline, so a longer first line that merely begins alike is
    // refused. A text of the header alone is a valid record with no items.
    if (text.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::vector<PendingRename> items;
    size_t at = header.size();
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            return std::nullopt;  // a record is written whole, last newline included
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        const size_t c1 = line.find(':');
        if (c1 == std::string::npos || c1 == 0)
            return std::nullopt;
        const size_t c2 = line.find(':', c1 + 1);
        // Counts the colons exactly: "1030:old:new" has the two a rename needs, and a third would
        // make the split ambiguous. A one-name line may hold only the colon after the id.
        if (k.twoNames ? c2 == std::string::npos || line.find(':', c2 + 1) != std::string::npos
                       : c2 != std::string::npos)
            return std::nullopt;
        const std::string id = line.substr(0, c1);
        // strtoul would also take blanks and a sign, so the digits are checked first. 4294967295
        // has ten digits; 4294967296 has ten too and is left to the range test below.
        if (id.find_first_not_of("0123456789") != std::string::npos || id.size() > 10)
            return std::nullopt;
        const unsigned long value = std::strtoul(id.c_str(), nullptr, 10);
        if (value > UINT32_MAX)
            return std::nullopt;
        // For "1030:old:new" the colons are at 4 and 8, so the first name is 3 characters from 5.
        // With one name c2 is npos, and substr cuts the huge count down to the end of the line.
        PendingRename r{static_cast<uint32_t>(value), line.substr(c1 + 1, c2 - c1 - 1),
                        k.twoNames ? line.substr(c2 + 1) : line.substr(c1 + 1)};
        if (r.from.empty() || r.to.empty())
            return std::nullopt;
        items.push_back(std::move(r));
    }
    return items;
}

int WritePending(PendingKind kind, const std::vector<PendingRename> &items)
{
    const KindInfo k = info_of(kind);
    const auto text = PendingText(kind, items);
    if (!text) {
        // The store has not been called yet, so a record already in place stays as it was.
        YLOG_ERR("A changed account's name cannot be recorded in %s.", k.path);
        return -1;
    }
    return ylib::pending::Write(place_of(k), *text);
}

// No record, an unreadable one and a malformed one all give an empty list; the caller cannot tell
// them apart by the result.
std::vector<PendingRename> ReadPending(PendingKind kind)
{
    const KindInfo k = info_of(kind);
    const auto text = ylib::pending::Read(place_of(k), kMaxRecordBytes);
    if (!text)
        return {};
    auto items = ParsePending(kind, *text);
    if (!items) {
        YLOG_ERR("%s is no record of pending account changes, not used.", k.path);
        return {};
    }
    return *items;
}

void RemovePending(PendingKind kind) { ylib::pending::Remove(place_of(info_of(kind))); }

}  // namespace zelk::user
