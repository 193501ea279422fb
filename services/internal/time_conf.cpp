/*
 * Checks time server and zone names and edits the NTP configuration as a list of lines. An NtpConf
 * is loaded once, changed by Set and the removals, and turned back into text by Content; nothing
 * reaches the disk until ReplaceNtpConf is called with that text. The edits share one matching
 * rule that skips comment lines and treats keys as whole words. Whether the file existed at
 * loading decides later between replacing and creating it.
 */
#include "services/internal/time_conf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"

namespace ylib::timeconf {

namespace {

bool IsNtpBlank(char c)
{
    // The carriage return counts as a blank, so the last word of a line ending in CR LF still
    // matches.
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsNtpComment(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && IsNtpBlank(line[i]))
        ++i;
    return i < line.size() && (line[i] == '#' || line[i] == ';');
}

// key stands in the line with a blank or the line's edge on either side.
bool HoldsWords(std::string_view line, std::string_view key)
{
    // An empty key would otherwise match an empty line.
    if (key.empty() || IsNtpComment(line))
        return false;
    for (std::size_t at = line.find(key); at != std::string_view::npos;
         at = line.find(key, at + 1)) {
        // A hit inside a longer word is passed over and the search goes on one character later.
        // For "server" in "myserver server x", the hit at 2 fails because 'y' precedes it, and the
        // one at 9 ends at 15 before a blank and counts.
        const std::size_t end = at + key.size();
        if ((at == 0 || IsNtpBlank(line[at - 1])) && (end == line.size() || IsNtpBlank(line[end])))
            return true;
    }
    return false;
}

bool IsLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsZoneChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '+' || c == '-';
}

} // namespace

bool TimeServerValid(std::string_view server)
{
    if (server.empty() || server.size() > 63)
        return false;
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(server);
    unsigned char addr[16];
    if (inet_pton(AF_INET, text.c_str(), addr) == 1 || inet_pton(AF_INET6, text.c_str(), addr) == 1)
        return true;
    std::size_t start = 0;
    // The bound includes size() so that a trailing dot is seen: for "a." the second round starts
    // at 2, finds an empty label and refuses the name.
    while (start <= server.size()) {
        std::size_t dot = server.find('.', start);
        if (dot == std::string_view::npos)
            dot = server.size();
        const std::string_view label = server.substr(start, dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsLabelChar(c))
                return false;
        start = dot + 1;
    }
    return true;
}

bool ZoneNameValid(std::string_view zone)
{
    if (zone.empty())
        return false;
    std::size_t start = 0;
    // Running up to and including size() catches a trailing slash as an empty part, just as a
    // leading or doubled one.
    while (start <= zone.size()) {
        std::size_t slash = zone.find('/', start);
        if (slash == std::string_view::npos)
            slash = zone.size();
        const std::string_view part = zone.substr(start, slash - start);
        // The character set already keeps "." and ".." out.
        if (part.empty())
            return false;
        for (char c : part)
            if (!IsZoneChar(c))
                return false;
        start = slash + 1;
    }
    return true;
}

// Lines are added to what the object already holds, so load into a fresh one. After a read failure
// the lines read so far remain in it.
bool NtpConf::Load(const char *path)
{
    conf::Source src;
    const int rc = conf::OpenSource(path, "r", src);
    if (rc != 0) {
        // A missing file succeeds with existed_ still false, which later leads ReplaceNtpConf to
        // create it.
        if (src.openErrno == ENOENT)
            return true;
        conf::Fail(rc);
        return false;
    }
    existed_ = true;
    conf::LineReader lines(src.fp.Get());
    while (lines.Next()) {
        const std::string_view bytes = lines.Bytes();
        // Keeps the exact bytes, including whether the last line had a newline, which lines_ does
        // not record.
        original_.append(bytes);
        std::string_view text = bytes;
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        lines_.emplace_back(text);
    }
    if (lines.Failed()) {
        conf::Fail(YLIB_ERR_READ);
        return false;
    }
    return true;
}

void NtpConf::Set(std::string_view key, std::string_view line)
{
    for (std::string &l : lines_) {
        if (HoldsWords(l, key)) {
            // The new line takes the old one's place in the order; further lines with the same key
            // stay.
            l = line;
            return;
        }
    }
    lines_.emplace_back(line);
}

void NtpConf::Remove(std::string_view key)
{
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (HoldsWords(*it, key)) {
            // Erasing invalidates the iterator, so the loop has to end here.
            lines_.erase(it);
            return;
        }
    }
}

void NtpConf::RemoveSingleRestrict()
{
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (IsNtpComment(*it))
            continue;
        std::vector<std::string_view> words;
        std::string_view rest = *it;
        while (!rest.empty()) {
            std::size_t i = 0;
            while (i < rest.size() && IsNtpBlank(rest[i]))
                ++i;
            rest.remove_prefix(i);
            std::size_t n = 0;
            while (n < rest.size() && !IsNtpBlank(rest[n]))
                ++n;
            // Trailing blanks leave an empty word, which must not be counted.
            if (n > 0)
                words.push_back(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        // "restrict default" goes, while "restrict default ignore" has three words and stays.
        if (words.size() == 2 && words[0] == "restrict") {
            lines_.erase(it);
            return;
        }
    }
}

std::string NtpConf::Content() const
{
    std::string out;
    for (const std::string &l : lines_) {
        out += l;
        // The last line gets a newline too, so the text can differ from Original() without any
        // edit.
        out += '\n';
    }
    return out;
}

int ReplaceNtpConf(const char *path, const NtpConf &conf, std::string_view content)
{
    struct stat st {};
    if (conf.Existed() && ::stat(path, &st) == 0)
        return ReplaceFileContent(path, content, st.st_uid, st.st_gid, st.st_mode & 07777);
    // The file was there at loading but its owner and mode can't be read now, so this fails
    // instead of creating one with default values.
    if (conf.Existed())
        return YLIB_ERR_STAT;
    return CreateNewFile(path, content);
}

} // namespace ylib::timeconf
