// Reads and writes the stand-in library's control folder in the formats its
// core (testing/preload/standin.c) parses: one record per line, fields apart
// by blanks, blanks inside a device path as \ooo.
#include "testing/support/standins/standin.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {
namespace {

// Blanks, control characters, backslash and DEL become a backslash and three octal digits: "/a b"
// is written "/a\040b". Taking the characters as unsigned leaves bytes from 0x80 up as they are.
// An empty path becomes "-", so the line keeps its number of fields.
std::string escaped(const std::string &path)
{
    std::string out;
    for (unsigned char c : path) {
        if (c <= ' ' || c == '\\' || c == 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "-" : out;
}

std::string unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash with three characters after it is decoded; one nearer the end is copied
        // as it stands. The "-" that escaped() writes for an empty path is not turned back.
        if (text[i] == '\\' && i + 3 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads "call device request [detail] = result [errno=N]". For example "ioctl /dev/md2 0x10 x = -1
// errno=19" gives request 16, detail "x", result -1 and error 19. A line without " = " or without
// a request field gives nullopt.
std::optional<TraceEntry> parsed(const std::string &line)
{
    // The last " = " is taken, so a detail that contains one itself stays whole.
    const size_t equals = line.rfind(" = ");
    if (equals == std::string::npos)
        return std::nullopt;
    TraceEntry entry;
    const std::string left = line.substr(0, equals);
    const size_t first = left.find(' ');
    const size_t second = first == std::string::npos ? first : left.find(' ', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const size_t third = left.find(' ', second + 1);
    entry.call = left.substr(0, first);
    entry.device = unescaped(left.substr(first + 1, second - first - 1));
    // Without a detail, third is npos and the length becomes huge, which substr cuts to the end of
    // the text. Base 0 accepts both decimal and 0x numbers.
    entry.request = std::stoul(left.substr(second + 1, third - second - 1), nullptr, 0);
    if (third != std::string::npos)
        entry.detail = left.substr(third + 1);
    const std::string right = line.substr(equals + 3);
    entry.result = std::stol(right);
    const size_t err = right.find(" errno=");
    if (err != std::string::npos)
        entry.error = std::stoi(right.substr(err + 7));
    return entry;
}

} // namespace

// Appends one rule to the faults file. The checks come first, so a rejected rule leaves the file
// untouched.
void addFault(const Fault &fault)
{
    auto number = [](const std::optional<unsigned long> &n) {
        return n ? std::to_string(*n) : std::string("*");
    };
    // The stand-in stops at a line it cannot read as a rule; a rule of a
    // call it never counts would wait for nothing. Either is the test's
    // own fault, so it fails here, where the test is named.
    static const char *const calls[] = {"ioctl", "fcntl", "syscall", "settimeofday",
                                        "read",  "write", "fsync",   "rename",
                                        "mkdir", "chown", "unlink",  "link",
                                        "start"};
    const auto known = [](const std::string &call) {
        return std::find(std::begin(calls), std::end(calls), call) != std::end(calls);
    };
    if (!known(fault.call) || (fault.after && !known(fault.after->call)))
        throw FixtureError("add a fault: no rule counts the call \"" + fault.call + "\"");
    if (fault.helpers && fault.own)
        throw FixtureError("add a fault: the calls of helpers or of the change itself, not both");
    // Any device, no request, nth 1 and error 5 on ioctl give "ioctl * * 1 5 any". A device of "*"
    // stays bare as the wildcard and any other is escaped; an "after" condition adds its call and
    // request as two more fields.
    std::string line = fault.call + " " + (fault.device == "*" ? "*" : escaped(fault.device)) +
                       " " + number(fault.request) + " " + std::to_string(fault.nth) + " " +
                       std::to_string(fault.error) +
                       (fault.helpers ? " helper" : fault.own ? " own" : " any");
    if (fault.after)
        line += " " + fault.after->call + " " + number(fault.after->request);
    line += "\n";
    const int fd = open(ZELK_STANDIN_FAULTS, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FixtureError(std::string("add a fault: ") + std::strerror(errno));
    flock(fd, LOCK_EX); // no process reads half a rule
    // pwrite appends on this O_APPEND descriptor as write would, and passes
    // the stand-in's write, which may look at these very rules under their
    // lock.
    const bool written =
        pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
    // Closing the descriptor also gives up the lock.
    close(fd);
    if (!written)
        throw FixtureError("add a fault: short write");
    // Comes after the whole rule is in the file, so a process that sees the new generation can
    // read it.
    controlChanged();
}

// The counts are stored by rule position, so they must go together with the rules: left behind,
// they would be taken for those of the next rules. Files that do not exist are passed over.
void clearFaults()
{
    unlink(ZELK_STANDIN_FAULTS);
    unlink(ZELK_STANDIN_COUNTS);
    unlink(ZELK_STANDIN_KILLED);
    unlink(ZELK_STANDIN_FIRED);
    controlChanged();
}

// Adds one to a 64-bit counter in a shared file, which tells processes that the control files have
// changed. Call it after the change is written, not before.
void controlChanged()
{
    const int fd = open(ZELK_STANDIN_GENERATION, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FixtureError(std::string("open the generation: ") + std::strerror(errno));
    // Starts as failed, so a failing ftruncate and a failing mmap end in the same check. Setting
    // the length again keeps an existing count, and a new file starts at 0.
    void *map = MAP_FAILED;
    if (ftruncate(fd, sizeof(std::uint64_t)) == 0)
        map = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (map == MAP_FAILED)
        throw FixtureError(std::string("map the generation: ") + std::strerror(errno));
    // Atomic, so that processes raising the counter at the same moment lose no step.
    __atomic_add_fetch(static_cast<std::uint64_t *>(map), 1, __ATOMIC_SEQ_CST);
    munmap(map, sizeof(std::uint64_t));
}

// Each rule has a record of two 64-bit numbers, 16 bytes, the first being the count: rule 3 is
// read at offset 48. A missing file or a record not yet written gives 0.
unsigned long faultCalls(std::size_t rule)
{
    const int fd = open(ZELK_STANDIN_COUNTS, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    uint64_t state[2] = {0, 0};
    const ssize_t n = pread(fd, state, sizeof state, static_cast<off_t>(rule * sizeof state));
    close(fd);
    return n == static_cast<ssize_t>(sizeof state) ? static_cast<unsigned long>(state[0]) : 0;
}

namespace {

std::vector<std::string> linesOf(const char *path)
{
    std::string text;
    try {
        text = readFile(path);
    } catch (const FixtureError &) {
        return {}; // nothing yet
    }
    std::vector<std::string> lines;
    // Unlike traceLines(), this keeps empty lines and also a last line without a newline.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

} // namespace

std::vector<std::string> kills() { return linesOf(ZELK_STANDIN_KILLED); }

std::vector<std::string> failures() { return linesOf(ZELK_STANDIN_FIRED); }

// The trace file starts with a fixed-size head whose first 8 bytes say how many bytes of text
// after it are taken. Only that part is read; whatever lies beyond it is ignored.
std::vector<std::string> traceLines()
{
    std::string file;
    try {
        file = readFile(ZELK_STANDIN_TRACE);
    } catch (const FixtureError &) {
        return {}; // nothing traced yet
    }
    // A file shorter than its head has no readable count and no text yet.
    if (file.size() < ZELK_STANDIN_TRACE_HEAD)
        return {};
    std::uint64_t taken = 0;
    std::memcpy(&taken, file.data(), sizeof taken);
    // The count is 64 bits in the file whatever size_t is; what it says
    // past the file's end is cut to the file.
    const std::string_view body = std::string_view(file).substr(ZELK_STANDIN_TRACE_HEAD);
    const std::string_view text =
        body.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(taken, body.size())));
    std::vector<std::string> lines;
    // Only whole lines; a zero ends what a killed writer left of its line.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        std::string_view line = text.substr(start, end - start);
        // Everything up to the last zero is dropped: "ioc", some zeros and then "fsync /a 0 = 0"
        // leaves just the fsync record.
        if (const std::size_t zero = line.rfind('\0'); zero != std::string_view::npos)
            line.remove_prefix(zero + 1);
        if (!line.empty())
            lines.emplace_back(line);
    }
    return lines;
}

// Lines that do not parse are left out, so positions here need not match those in traceLines().
std::vector<TraceEntry> trace()
{
    std::vector<TraceEntry> entries;
    for (const std::string &line : traceLines())
        if (auto entry = parsed(line))
            entries.push_back(*entry);
    return entries;
}

void clearTrace() { unlink(ZELK_STANDIN_TRACE); }

// The file's presence is the switch; its content stays empty.
void traceSyncs(bool on)
{
    if (on)
        writeFile(ZELK_STANDIN_SYNC_TRACE, "");
    else
        unlink(ZELK_STANDIN_SYNC_TRACE);
}

// True when a successful rename to the target is followed by a successful fsync of its folder,
// with no other replacement in that folder in between. Failed calls are skipped. The target must
// be an absolute path, since its folder is cut at the last slash.
bool folderSyncedAfterRename(const std::vector<TraceEntry> &entries, const std::string &target)
{
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    // For folder "/etc" the detail "to=/etc/passwd" matches, while "to=/etc/ssh/x" does not,
    // because another slash follows the folder.
    const auto inFolder = [&](const std::string &detail) {
        return detail.compare(0, 3 + folder.size() + 1, "to=" + folder + "/") == 0 &&
               detail.find('/', 3 + folder.size() + 1) == std::string::npos;
    };
    bool renamed = false;
    for (const TraceEntry &e : entries) {
        // Tested before the branch for other renames, so replacing the same target again does not
        // end the search; it goes on waiting for a sync.
        if (e.call == "rename" && e.result == 0 && e.detail == "to=" + target) {
            renamed = true;
        } else if (renamed && e.call == "fsync" && e.device == folder && e.result == 0) {
            return true;
        } else if (renamed && e.call == "rename" && e.result == 0 && inFolder(e.detail)) {
            // A later replacement's sync of the folder is not this one's.
            return false;
        }
    }
    return false;
}

// Looks for the library's symbol among all objects loaded in this process, so it tells about the
// caller itself and not about programs it starts.
bool loaded() { return dlsym(RTLD_DEFAULT, "standin_register") != nullptr; }

} // namespace ylib_testing
