#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "services/internal/linkaggr.h"

namespace ylib::linkaggr {

namespace {

constexpr const char kHeader[] = "#pending bond change\n";
// Far above any port file; a larger entry is no record of ours.
constexpr std::size_t kFileMax = 1 << 20;

constexpr std::string_view kSavedSuffix = ".saved";

// The ports' files a change of the bond from current to requested touches:
// the bond's own and each slave's of either record, each once, and each
// slave's ".saved" copy, which a removed bond leaves as the only copy of
// the address settings it had.
std::vector<std::string> TouchedNames(const ZELKNETLINKAGGR &current,
                                      const ZELKNETLINKAGGR &requested)
{
    std::vector<std::string> names{requested.szName};
    std::set<std::string> seen{requested.szName};
    for (const ZELKNETLINKAGGR *a : {&current, &requested})
        for (int i = 0; i < a->nSlave && i < ZELK_NET_LINKAGGR_SLAVES_MAX; ++i) {
            const std::string slave(a->szSlave[i], ::strnlen(a->szSlave[i], sizeof a->szSlave[i]));
            if (!slave.empty() && seen.insert(slave).second) {
                names.push_back(slave);
                names.push_back(slave + std::string(kSavedSuffix));
            }
        }
    return names;
}

// A port's name, or a port's name and the suffix of its copy.
bool RecordedNameSafe(const std::string &name)
{
    if (ylib::IfnameSafe(name.c_str()))
        return true;
    return name.size() > kSavedSuffix.size() && name.ends_with(kSavedSuffix) &&
           ylib::IfnameSafe(name.substr(0, name.size() - kSavedSuffix.size()).c_str());
}

// Splits the next line off text at pos; false at the end.
bool NextLine(const std::string &text, std::size_t &pos, std::string &line)
{
    if (pos >= text.size())
        return false;
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos)
        return false;
    line = text.substr(pos, nl - pos);
    pos = nl + 1;
    return true;
}

bool ParseCurrent(const std::string &line, const char *szBond, ZELKNETLINKAGGR &current)
{
    current = ZELKNETLINKAGGR{};
    std::snprintf(current.szName, sizeof current.szName, "%s", szBond);
    int used = 0;
    if (std::sscanf(line.c_str(), "current %d %d %d%n", &current.mode, &current.blNoPartner,
                    &current.nSlave, &used) != 3 ||
        current.mode < 0 || current.mode > 3 || current.nSlave < 0 ||
        current.nSlave > ZELK_NET_LINKAGGR_SLAVES_MAX)
        return false;
    std::size_t at = static_cast<std::size_t>(used);
    for (int i = 0; i < current.nSlave; ++i) {
        if (at >= line.size() || line[at] != ' ')
            return false;
        const std::size_t end = std::min(line.find(' ', at + 1), line.size());
        const std::string slave = line.substr(at + 1, end - at - 1);
        if (!ylib::IfnameSafe(slave.c_str()))
            return false;
        std::snprintf(current.szSlave[i], sizeof current.szSlave[i], "%s", slave.c_str());
        at = end;
    }
    return at == line.size();
}

} // namespace

std::string PendingPath(const char *szBond)
{
    return std::string("/etc/sysconfig/network-scripts/.ifcfg-") + szBond + ".pending";
}

bool WritePending(const ZELKNETLINKAGGR &current, const ZELKNETLINKAGGR &requested)
{
    std::string text = kHeader;
    text += "current " + std::to_string(current.mode) + " " + std::to_string(current.blNoPartner) +
            " " + std::to_string(current.nSlave);
    for (int i = 0; i < current.nSlave; ++i)
        text += std::string(" ") + current.szSlave[i];
    text += '\n';
    for (const std::string &name : TouchedNames(current, requested)) {
        const std::string path = Ifcfg(name.c_str());
        ylib::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd.Valid() && errno == ENOENT) {
            text += "absent " + name + "\n";
            continue;
        }
        // What is no regular file (a link, a folder) is no port file the
        // change can write either: it is neither recorded nor put back.
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        std::string content;
        if (!ylib::ReadAll(fd.Get(), content) || content.size() > kFileMax)
            return false;
        char head[128];
        std::snprintf(head, sizeof head, " %o %u %u %zu\n", static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
                      content.size());
        text += "file " + name + head + content + "\n";
    }
    return ylib::ReplaceFileContent(PendingPath(requested.szName).c_str(), text, 0, 0, 0600) == 0;
}

std::optional<Pending> ReadPending(const char *szBond)
{
    ylib::UniqueFd fd(::open(PendingPath(szBond).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    if (!fd.Valid() || !ylib::ReadAll(fd.Get(), text))
        return std::nullopt;
    std::size_t pos = 0;
    std::string line;
    Pending p;
    if (text.compare(0, sizeof kHeader - 1, kHeader) != 0)
        return std::nullopt;
    pos = sizeof kHeader - 1;
    if (!NextLine(text, pos, line) || !ParseCurrent(line, szBond, p.current))
        return std::nullopt;
    while (NextLine(text, pos, line)) {
        PendingFile f;
        char name[32] = "";
        unsigned mode = 0, uid = 0, gid = 0;
        std::size_t size = 0;
        if (std::sscanf(line.c_str(), "absent %31s", name) == 1) {
            f.name = name;
        } else if (std::sscanf(line.c_str(), "file %31s %o %u %u %zu", name, &mode, &uid, &gid,
                               &size) == 5 &&
                   size <= kFileMax && text.size() - pos > size && text[pos + size] == '\n') {
            f.name = name;
            f.present = true;
            f.mode = static_cast<mode_t>(mode & 07777);
            f.uid = static_cast<uid_t>(uid);
            f.gid = static_cast<gid_t>(gid);
            f.content = text.substr(pos, size);
            pos += size + 1;
        } else {
            return std::nullopt;
        }
        if (!RecordedNameSafe(f.name))
            return std::nullopt;
        p.files.push_back(std::move(f));
    }
    if (pos != text.size())
        return std::nullopt;
    return p;
}

bool RestorePending(const Pending &pending)
{
    bool ok = true;
    for (const PendingFile &f : pending.files) {
        const std::string path = Ifcfg(f.name.c_str());
        if (f.present)
            ok = ylib::ReplaceFileContent(path.c_str(), f.content, f.uid, f.gid, f.mode) == 0 && ok;
        else if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            ok = false;
    }
    if (!ok)
        YLOG_ERR("Failed to put back the files of an unfinished change of %s", pending.current.szName);
    return ok;
}

void RemovePending(const char *szBond)
{
    const std::string path = PendingPath(szBond);
    // A removal that does not last only brings the record back: the next
    // change finishes from it again, as after a power cut.
    if (::unlink(path.c_str()) == 0)
        (void)ylib::SyncFolderOf(path);
}

} // namespace ylib::linkaggr
