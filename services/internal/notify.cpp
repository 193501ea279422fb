/*
 * Turns a sectioned template file and a hash of placeholder values into message text, and supplies
 * what senders need around it. TemplatePath picks the file, ForEachSectionLine streams one section
 * of it, and FillPlaceholders substitutes the values, so AddStandardPlaceholders has to run on the
 * hash before the fill. ReadTagAndConvert fixes the order of three caller-supplied steps around
 * one temporary file. The rest moves whole files, forks a worker and encodes or checks text. No
 * state is kept between calls: data passes through the caller's hash, strings and files.
 */
#include "services/internal/notify.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/child.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "core/internal/temp_file.h"
#include "services/internal/log_ring.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_net.h"
#include "zelk_notify.h"
#include "zelk_time.h"

namespace ylib::notify {
namespace {

constexpr std::size_t kListMax = 255;   // the address and URL lists
constexpr int kMaxInterfaces = 8;

// The line still carries its line end, so "[\n" has size 2 and is ordinary text, while "[]\n"
// counts as a header with an empty name. A closing "]" is not required here; SectionName checks
// for it.
bool IsSectionHeader(const std::string &line)
{
    return line.size() > 2 && line[0] == '[';
}

// The name between the "[" and the last "]"; none without a "]".
std::optional<std::string_view> SectionName(const std::string &line)
{
    // Searching from the right keeps a "]" inside the name: "[a]b]" gives "a]b". For "[mail]\n"
    // close is 5 and the four characters from index 1 are taken. The view points into line and
    // must not outlive it.
    const std::size_t close = line.rfind(']');
    if (close == std::string::npos || close == 0)
        return std::nullopt;
    return std::string_view(line).substr(1, close - 1);
}

bool SetValue(PYLIBSZHASH *ppHash, const char *key, const std::string &value)
{
    return YLIBCSzHashSetValue(ppHash, key, value.c_str()) >= 0;
}

// Appends item and the separator when both still fit in the list.
void AppendItem(std::string &list, const std::string &item)
{
    if (list.size() + item.size() + 2 <= kListMax)
        list += item + ", ";
}

void CutLastSeparator(std::string &list)
{
    if (list.size() >= 2 && list.compare(list.size() - 2, 2, ", ") == 0)
        list.resize(list.size() - 2);
}

std::string AdminPort()
{
    char port[16] = {};
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "admin_port", port, sizeof port, 0) > 0 &&
        port[0] != '\0')
        return port;
    return "5000";
}

} // namespace

// Text messages use the "enu" template whatever lang says. The custom folder has one template for
// all languages, so there lang is neither checked nor needed and may be null.
std::optional<std::string> TemplatePath(Reader reader, const char *lang, const char *folder)
{
    std::string path;
    const char *language = reader == Reader::Sms ? "enu" : lang;
    if (folder != nullptr && std::strcmp(folder, ZELK_NOTIFY_CUSTOM_DIR) == 0) {
        path = std::string(folder) + "/" ZELK_NOTIFY_TEMPLATE;
    } else {
        // The language becomes a directory name in the path, so it has to pass the check before it
        // is joined in.
        if (language == nullptr || !ylib::eventlog::ValidLanguage(language))
            return std::nullopt;
        // No "/" is put between folder and language: a folder passed in must already end with one.
        path = std::string(folder != nullptr ? folder : ZELK_NOTIFY_TEXTS_DIR) + language +
               "/" ZELK_NOTIFY_TEMPLATE;
    }
    if (path.size() > ZELK_NOTIFY_PATH_MAX)
        return std::nullopt;
    return path;
}

// Lines before the first matching header are skipped. Found means that the header was seen, even
// if the section held no lines and each was never called.
Scan ForEachSectionLine(const char *path, const char *tag,
                        const std::function<bool(const std::string &line)> &each)
{
    UniqueFile fp(std::fopen(path, "re"));
    if (!fp)
        return Scan::OpenFailed;
    char *raw = nullptr;
    std::size_t cap = 0;
    bool inSection = false;
    Scan result = Scan::NotFound;
    ssize_t n;
    while ((n = getline(&raw, &cap, fp.Get())) > 0) {
        const std::string line(raw, static_cast<std::size_t>(n));
        if (IsSectionHeader(line)) {
            // Any header ends the section, even a second one with the same tag or one without a
            // "]", so sections of equal name are not merged.
            if (inSection)
                break;
            const auto name = SectionName(line);
            if (name && *name == tag) {
                inSection = true;
                result = Scan::Found;
            }
            continue;
        }
        if (inSection && !each(line)) {
            result = Scan::Stopped;
            break;
        }
    }
    std::free(raw);
    return result;
}

// The hash is read completely before out is touched, so a false return leaves out as it was. text
// must not be a view of out, which is cleared before the matching starts. A null hash gives a
// plain copy.
bool FillPlaceholders(std::string_view text, const YLIBSZHASH *hash, std::string &out)
{
    struct Key {
        std::string key, value;
    };
    std::vector<Key> keys;
    if (hash != nullptr) {
        PYLIBSZLIST list = YLIBCSzListAlloc(512);
        if (list == nullptr)
            return false;
        const int count = YLIBCSzHashEnumKey(hash, &list);
        bool ok = count >= 0;
        for (int i = 0; ok && i < count; ++i) {
            const char *key = YLIBCSzListGet(list, i);
            // An empty key would match at every position and advance by nothing, so the loop below
            // would never end.
            if (key == nullptr || *key == '\0')
                continue;
            const char *value = YLIBCSzHashGetValue(hash, key);
            if (value == nullptr)
                ok = false;
            else
                keys.push_back({key, value});
        }
        YLIBCSzListFree(list);
        if (!ok)
            return false;
    }
    out.clear();
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const Key *best = nullptr;
        for (const Key &k : keys) {
            // substr shortens itself at the end of text, so a key longer than the rest simply does
            // not match. With the keys "%DATE" and "%DATE%", the text "%DATE%" takes the value of
            // the longer one; otherwise a stray "%" would remain.
            if (text.substr(at, k.key.size()) == std::string_view(k.key) &&
                (best == nullptr || k.key.size() > best->key.size()))
                best = &k;
        }
        if (best != nullptr) {
            out += best->value;
            at += best->key.size();
        } else {
            out += text[at++];
        }
    }
    return true;
}

std::string ShortHostName()
{
    char name[256] = {};
    if (ZELKLnxGetHostname(name) < 0)
        return {};
    name[sizeof name - 1] = '\0';
    // "box.example.lan" gives "box"; a name without a separator is taken whole.
    return std::string(name, std::strcspn(name, " .\t"));
}

// Values are stored as they are gathered, so after a false return the hash may already hold some
// of them.
bool AddStandardPlaceholders(PYLIBSZHASH *ppHash, Reader reader)
{
    char company[256] = {};
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "mailfrom", company,
                                         sizeof company, 0);
    // A key that is present but empty (0) gives an empty name; the built-in name is used just for
    // a negative result.
    const std::string companyName = got > 0 ? company : got == 0 ? "" : "Box Moor";
    if (!SetValue(ppHash, "%COMPANY_NAME%", companyName) ||
        !SetValue(ppHash, "%HOSTNAME%", ShortHostName()))
        return false;

    const std::string port = reader == Reader::Mail ? AdminPort() : "5000";
    std::vector<YLIBNETIFINFO> info(kMaxInterfaces);
    const int count = YLIBNetGetInterfaceInfo(info.data(), kMaxInterfaces, 2);
    if (count < 0)
        return false;
    std::string addresses, urls;
    // The second bound keeps the index inside info should the count reported be larger than the
    // array.
    for (int i = 0; i < count && i < kMaxInterfaces; ++i) {
        unsigned int addr = 0, mask = 0;
        if (ZELKNetIfAddrGet(info[i].szName, &addr, &mask) <= 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &addr, text, sizeof text) == nullptr ||
            std::strcmp(text, "0.0.0.0") == 0)
            continue;
        AppendItem(addresses, text);
        AppendItem(urls, std::string("http://") + text + ":" + port + "/");
    }
    CutLastSeparator(addresses);
    CutLastSeparator(urls);
    if (reader == Reader::Mail) {
        // The URL call edits a C buffer in place. AppendItem keeps urls within kListMax, so the
        // copy fits and the zeroed array leaves at least one NUL behind it.
        char list[kListMax + 1] = {};
        std::memcpy(list, urls.data(), urls.size());
        ZELKMailHttpUrlGet(list, sizeof list);
        urls = list;
    }
    if (!SetValue(ppHash, "%IP_ADDR%", addresses) || !SetValue(ppHash, "%HTTP_URL%", urls))
        return false;

    ZELKTIMEDATE now{};
    if (ZELKTimeDateGet(&now) != 0)
        return false;
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%d/%02d/%02d", now.year, now.month, now.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    return SetValue(ppHash, "%DATE%", date) && SetValue(ppHash, "%TIME%", time);
}

// size is set as soon as fstat succeeds and got stays 0 until the read has succeeded, so a caller
// can report both after a failure. A symbolic link as the last path component fails the open.
ReadEnd ReadWhole(const char *path, std::string &out, long long &size, long long &got)
{
    size = got = 0;
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid())
        return ReadEnd::OpenFailed;
    struct stat st{};
    // The test is made on the open descriptor, so the length belongs to the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ReadEnd::StatFailed;
    size = static_cast<long long>(st.st_size);
    out.clear();
    bool read = false;
    try {
        out.reserve(static_cast<std::size_t>(st.st_size));
        read = ylib::ReadAll(fd.Get(), out);
    } catch (const std::bad_alloc &) {
        return ReadEnd::NoMemory;
    }
    got = read ? static_cast<long long>(out.size()) : 0;
    // With a length of 100, reading 80 bytes means the file shrank and gives Short; reading 120 is
    // cut back to 100 below.
    if (!read || got < size)
        return ReadEnd::Short;
    // What a writer appended since the length was taken is not read.
    out.resize(static_cast<std::size_t>(size));
    got = size;
    return ReadEnd::Ok;
}

// why is written on failure alone. end lets the caller tell the cases apart without looking at the
// text.
bool ReadWholeOrWhy(const char *path, std::string &out, ReadEnd &end, std::string &why)
{
    long long size = 0, got = 0;
    end = ReadWhole(path, out, size, got);
    switch (end) {
    case ReadEnd::Ok:
        return true;
    case ReadEnd::OpenFailed:
        why = std::string("Failed to open ") + path + ". (" + std::strerror(errno) + ")";
        break;
    case ReadEnd::StatFailed:
        why = std::string("Failed to stat file. (") + std::strerror(errno) + ")";
        break;
    case ReadEnd::NoMemory:
        why = "Failed to malloc(" + std::to_string(size + 1) + ").";
        break;
    case ReadEnd::Short:
        why = "read file failed. (" + std::to_string(static_cast<int>(got)) + ") != (" +
              std::to_string(size) + ")";
        break;
    }
    return false;
}

// The first step that fails ends the run and names itself in the result. own is declared before
// temp, so the file is removed first and the hash freed last.
TagStep ReadTagAndConvert(const char *stem, PYLIBSZHASH *ppValues,
                          const std::function<int(const char *path)> &readTag,
                          const std::function<int(const char *path, PYLIBSZHASH *values)> &convert,
                          const std::function<int(const char *path)> &content)
{
    // The hash of a caller without one, freed on every path; the free keeps
    // errno, which the caller logs for a temporary file that failed.
    struct PrivateHash {
        PYLIBSZHASH hash = nullptr;
        ~PrivateHash()
        {
            const int err = errno;
            YLIBCSzHashFree(hash);
            errno = err;
        }
    } own;
    if (ppValues == nullptr) {
        own.hash = YLIBCSzHashAlloc(512);
        if (own.hash == nullptr)
            return TagStep::NoHash;
        // convert gets the address of own.hash, so if it stores another pointer there, that one is
        // what the destructor frees.
        ppValues = &own.hash;
    }
    // A private temporary file in /tmp (0600), removed whatever happened.
    ylib::ScopedTempFile temp;
    if (!temp.Make(stem).Valid())
        return TagStep::NoTemp;
    if (readTag(temp.CStr()) != 0)
        return TagStep::ReadTag;
    if (convert(temp.CStr(), ppValues) != 0)
        return TagStep::Convert;
    // The file is gone once this function returns, so content must have taken everything it needs
    // by then.
    if (content(temp.CStr()) != 0)
        return TagStep::Content;
    return TagStep::Done;
}

// work runs on the child's copy of memory: nothing it changes reaches the caller, and neither does
// its failure.
void RunDetached(const std::function<void()> &work)
{
    const pid_t forked = ylib::child::ForkWorker(ylib::child::Worker::ByInit);
    if (forked < 0) {
        YLOG_ERR("Failed to fork(). errno=[%d/%m]", errno);
        return;
    }
    if (forked > 0)
        return;
    work();
    // Without this the child would return into the caller's code and carry it out a second time.
    // As _exit flushes no stdio buffers, work has to flush its own output.
    ylib::child::EndWorker(0);
}

// The old content is lost at the open, so a failed write leaves the file empty or partial. The
// mode applies to a new file; an existing one keeps its own.
bool WriteWhole(const char *path, std::string_view text)
{
    UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid())
        return false;
    // Close is part of the result because some file systems report a write error only then.
    return ylib::WriteFull(fd.Get(), text.data(), text.size()) && fd.Close();
}

std::string PercentEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Unsigned, so that bytes from 0x80 up give a shift result of 8 to 15 and not a negative
        // index. The bytes C3 A9 become "%C3%A9", and a blank becomes "%20", not "+".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

bool HasLineBreak(std::string_view text)
{
    // The length 3 is given because a view made from the bare literal would stop at the NUL and
    // never search for it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The result is always terminated when anything is written: "hello" with cb 4 gives "hel", and cb
// 1 gives an empty string.
void CopyOut(std::string_view text, char *buf, int cb)
{
    if (buf == nullptr || cb <= 0)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(cb - 1));
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

} // namespace ylib::notify
