/*
 * Runs a listing tool, feeds its trimmed output lines to a callback, and splits or converts the
 * text of such lines. Both readers go through one loop that the callback can stop by returning
 * false. They differ in what follows: one accepts whatever arrived, the other also checks how the
 * tool and its output ended.
 */
#include "storage/internal/lvm_listing.h"

#include <cstdlib>

#include "core/internal/program_reader.h"
#include "storage/internal/tool_run.h"

namespace ylib::lvm {

namespace {

// Hands the lines to each; false when the tool did not start or each
// stopped. *ended says whether the output ends with a line end (or is
// empty). The tool is still open afterwards.
bool ReadLines(child::ProgramReader &tool, std::size_t maxLine,
               const std::function<bool(const std::string &)> &each, bool *ended)
{
    *ended = true;
    if (tool.Stream() == nullptr)
        return false;
    std::string line;
    while (tool.ReadLine(line, maxLine)) {
        *ended = line.back() == '\n';
        const std::string trimmed(tool::TrimBlanks(line));
        if (!each(trimmed))
            return false;
    }
    return true;
}

} // namespace

bool ReadListing(const std::vector<std::string> &argv, std::size_t maxLine,
                 const std::function<bool(const std::string &)> &each)
{
    child::ProgramReader tool(argv);
    bool ended = true;
    return ReadLines(tool, maxLine, each, &ended);
}

bool ReadCompleteListing(const std::vector<std::string> &argv, std::size_t maxLine,
                         const std::function<bool(const std::string &)> &each)
{
    child::ProgramReader tool(argv);
    bool ended = true;
    // The order matters: ReadLines has to run first, since it sets the value of ended that is
    // tested later.
    return ReadLines(tool, maxLine, each, &ended) && tool.Close() == 0 && ended && !tool.Cut();
}

std::vector<std::string> Tokens(std::string_view line, std::string_view delims)
{
    std::vector<std::string> tokens;
    std::size_t at = 0;
    // Running up to and including size() lets a line that ends in a delimiter finish with an
    // empty, dropped token. "a::b" split at ":" gives "a" and "b".
    while (at <= line.size()) {
        const std::size_t end = line.find_first_of(delims, at);
        const std::string_view token =
            line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!token.empty())
            tokens.emplace_back(token);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return tokens;
}

std::string CommandText(const std::vector<std::string> &argv)
{
    std::string text;
    for (const std::string &a : argv) {
        if (!text.empty())
            text += ' ';
        text += a;
    }
    return text;
}

// "12.50g" gives 12, and a text without a leading number gives 0.
long long LeadingNumber(const std::string &text) { return std::strtoll(text.c_str(), nullptr, 10); }

} // namespace ylib::lvm
