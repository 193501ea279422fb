#include "core/internal/smb_list.h"

namespace ylib::smb {

namespace {

// The separators of the file service's list reader.
constexpr std::string_view kListSeparators = " \t,;\r\n";

bool is_separator(char c) { return kListSeparators.find(c) != std::string_view::npos; }

}  // namespace

std::vector<std::string> SplitList(std::string_view value)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_separator(value[i]))
            ++i;
        if (i == value.size())
            break;
        // A quote toggles; separators inside quotes belong to the entry.
        // A quoted empty text names nobody and is not kept.
        std::string entry;
        bool quoted = false;
        for (; i < value.size() && (quoted || !is_separator(value[i])); ++i) {
            if (value[i] == '"')
                quoted = !quoted;
            else
                entry += value[i];
        }
        if (!entry.empty())
            out.push_back(std::move(entry));
    }
    return out;
}

std::vector<std::string> SplitStoredList(std::string_view list)
{
    std::vector<std::string> out;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view entry = list.substr(0, comma);
        if (!entry.empty())
            out.emplace_back(entry);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

std::string FormatList(const std::vector<std::string> &entries, std::size_t *dropped)
{
    std::string out;
    std::size_t left = 0;
    for (const auto &entry : entries) {
        if (entry.empty() || entry.find('"') != std::string::npos) {
            left += entry.empty() ? 0 : 1;
            continue;
        }
        if (!out.empty())
            out += ',';
        const bool quote = entry.find_first_of(kListSeparators) != std::string::npos;
        if (quote)
            out += '"';
        out += entry;
        if (quote)
            out += '"';
    }
    // "a b","c d" would lose its outer quotes to the value trimming of the
    // configuration readers; a closing separator keeps them and the file
    // service skips it.
    if (out.size() >= 2 && out.front() == '"' && out.back() == '"')
        out += ',';
    if (dropped != nullptr)
        *dropped = left;
    return out;
}

}  // namespace ylib::smb
