#include "accounts/internal/pending_rename.h"

#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "core/internal/pending_record.h"

namespace zelk::user {

namespace {

constexpr const char *kHeader = "#pending user renames";
// A batch renames at most a few thousand users; anything larger is no
// record of ours.
constexpr size_t kMaxRecordBytes = 1 << 20;

bool fits_line(const std::string &name)
{
    return !name.empty() && name.find_first_of(":\r\n", 0, 3) == std::string::npos &&
           name.find('\0') == std::string::npos;
}

constexpr ylib::pending::Place kPlace{kPendingRenameDir, "pending_rename"};

}  // namespace

std::optional<std::string> PendingRenameText(const std::vector<PendingRename> &renames)
{
    std::string text = std::string(kHeader) + "\n";
    for (const auto &r : renames) {
        if (!fits_line(r.from) || !fits_line(r.to))
            return std::nullopt;
        text += std::to_string(r.uid) + ":" + r.from + ":" + r.to + "\n";
    }
    return text;
}

std::optional<std::vector<PendingRename>> ParsePendingRenames(const std::string &text)
{
    const std::string header = std::string(kHeader) + "\n";
    if (text.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::vector<PendingRename> renames;
    size_t at = header.size();
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            return std::nullopt;  // a record is written whole, last newline included
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        const size_t c1 = line.find(':');
        const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos || line.find(':', c2 + 1) != std::string::npos || c1 == 0)
            return std::nullopt;
        const std::string uid = line.substr(0, c1);
        if (uid.find_first_not_of("0123456789") != std::string::npos || uid.size() > 10)
            return std::nullopt;
        const unsigned long value = std::strtoul(uid.c_str(), nullptr, 10);
        if (value > UINT32_MAX)
            return std::nullopt;
        PendingRename r{static_cast<uint32_t>(value), line.substr(c1 + 1, c2 - c1 - 1),
                        line.substr(c2 + 1)};
        if (r.from.empty() || r.to.empty())
            return std::nullopt;
        renames.push_back(std::move(r));
    }
    return renames;
}

int WritePendingRenames(const std::vector<PendingRename> &renames)
{
    const auto text = PendingRenameText(renames);
    if (!text) {
        YLOG_ERR("A renamed user's name cannot be recorded in %s.", kPendingRenameFile);
        return -1;
    }
    return ylib::pending::Write(kPlace, *text);
}

std::vector<PendingRename> ReadPendingRenames()
{
    const auto text = ylib::pending::Read(kPlace, kMaxRecordBytes);
    if (!text)
        return {};
    auto renames = ParsePendingRenames(*text);
    if (!renames) {
        YLOG_ERR("%s is no record of renames, not used.", kPendingRenameFile);
        return {};
    }
    return *renames;
}

void RemovePendingRenames() { ylib::pending::Remove(kPlace); }

}  // namespace zelk::user
