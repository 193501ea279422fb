/*
 * Turns lines of the layer status file into hashes or node lists and back again, and guards the
 * file while that happens. A reader opens it through OpenStatusFile, cuts the entry out of a line
 * with LineEntry and splits it with ParseEntry; EntryText builds the same form from a hash, so the
 * two must agree on the separators. Writers hold StatusLock and call ClaimStatusFile before they
 * change the file, and ArchiveStatusFile copies the result. Failures come back as false, null or
 * nullopt.
 */
#include "storage/internal/vspace_layer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/flock_wait.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "zelk_space.h"

namespace ylib::vspace {

namespace {

// 201 tries 50 ms apart, as one wait.
constexpr std::chrono::milliseconds kVspaceLockBound{10050};
constexpr int kVspaceHashSize = 1024;

// Exact match only. Names that are not rows, such as the space and reference keys, give -1, and
// their list nodes carry that type.
int VspaceRowTypeOf(std::string_view name)
{
    for (const LayerRow &row : kLayerRows) {
        if (name == row.name) {
            return row.type;
        }
    }
    return -1;
}

// A colon is allowed, because ParseEntry splits at the first one only: "HA:/dev/a:b" reads back as
// HA with "/dev/a:b".
bool VspaceValueFits(const char *value)
{
    return std::strpbrk(value, ",\"\r\n") == nullptr;
}

// A string_view need not end in a zero byte, so the copy gets one from the extra zeroed byte. Null
// when memory runs out.
char *VspaceDup(std::string_view text)
{
    char *copy = static_cast<char *>(std::calloc(text.size() + 1, 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
    }
    return copy;
}

}  // namespace

bool StatusLock::Take(int operation)
{
    // A flock belongs to the open file description: with the old descriptor still locked, the new
    // one could wait on this very object until the bound ran out.
    Release();
    // The lock file lives in /tmp: never follow a planted link or wait on a
    // FIFO, never hand the descriptor to a program we run; a file someone
    // else could have made or written is replaced by one of our own.
    UniqueFd fd = shared::OpenOwnForWrite(VSPACE_LAYER_LOCK_FILE, O_WRONLY, 0600);
    if (!fd.Valid()) {
        YLOG_ERR("failed to fopen %s, errno=%m", VSPACE_LAYER_LOCK_FILE);
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return false;
    }
    if (lock::FlockFor(fd.Get(), operation, kVspaceLockBound) == 0) {
        // Stored only once locked, so a valid fd_ means that the lock is held.
        fd_ = std::move(fd);
        return true;
    }
    YLOG_ERR("failed to lock %s, errno=%m", VSPACE_LAYER_LOCK_FILE);
    YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
    return false;
}

// Does nothing when no lock is held, so the destructor may follow an explicit call.
void StatusLock::Release()
{
    if (fd_.Valid()) {
        if (flock(fd_.Get(), LOCK_UN) != 0) {
            YLOG_ERR("failed to unlock, errno=%m");
        }
        fd_.Reset();
    }
}

// The result points into the line and must not outlive its buffer. For k="SPACE:/v1,HA:/d" it is
// SPACE:/v1,HA:/d; for a bare k= it is empty rather than nullopt, and ParseEntry then refuses it.
std::optional<std::string_view> LineEntry(std::string_view line)
{
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view entry = line.substr(eq + 1);
    if (!entry.empty() && entry.front() == '"') {
        entry.remove_prefix(1);
    }
    if (!entry.empty() && entry.back() == '\n') {
        entry.remove_suffix(1);
    }
    size_t close = entry.find('"');
    if (close != std::string_view::npos) {
        entry = entry.substr(0, close);
    }
    return entry;
}

// For "SPACE:/v1,HA:/d" the loop runs twice and ends when no comma is left. A failure part way
// frees the list but leaves the items already set in the hash, so a caller that goes on must clear
// it, as WalkStatusEntries does for each line.
bool ParseEntry(std::string_view entry, PYLIBSZHASH *ppHash, VSPACE_LAYER_ENTRY **ppList)
{
    VSPACE_LAYER_ENTRY *head = nullptr;
    VSPACE_LAYER_ENTRY **tail = &head;
    bool ok = true;
    std::string_view rest = entry;
    while (ok) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        size_t colon = item.find(':');
        // An empty item ends here too, so a trailing comma makes the whole entry bad.
        if (colon == std::string_view::npos) {
            YLOG_ERR("bad entry [%.*s]", static_cast<int>(entry.size()), entry.data());
            YLIB_SET_ERR(VSPACE_ERR_BAD_ENTRY);
            ok = false;
            break;
        }
        std::string name(item.substr(0, colon));
        std::string value(item.substr(colon + 1));
        if (ppHash != nullptr && YLIBCSzHashSetValue(ppHash, name.c_str(), value.c_str()) < 0) {
            ok = false;
            break;
        }
        if (ppList != nullptr) {
            auto *node = static_cast<VSPACE_LAYER_ENTRY *>(std::calloc(1, sizeof(VSPACE_LAYER_ENTRY)));
            if (node == nullptr) {
                YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
                ok = false;
                break;
            }
            *tail = node;
            // The node is linked before its strings are copied, so the free after the loop also
            // reaches a half-filled one.
            tail = &node->next;
            node->type = VspaceRowTypeOf(name);
            node->szName = VspaceDup(name);
            node->szValue = VspaceDup(value);
            if (node->szName == nullptr || node->szValue == nullptr) {
                YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
                ok = false;
                break;
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (!ok || ppList == nullptr) {
        VirtualSpaceLayerEntryListFree(head);
        return ok;
    }
    *ppList = head;
    return true;
}

// Other keys in the hash are not written. A hash with none of the known ones gives an empty text
// and a count of 0, not nullopt.
std::optional<std::string> EntryText(const YLIBSZHASH *pHash, int &knownItems)
{
    std::string text;
    knownItems = 0;
    auto append = [&](const char *name) {
        const char *value = YLIBCSzHashGetValue(pHash, name);
        if (value == nullptr) {
            return true;
        }
        if (!VspaceValueFits(value)) {
            YLOG_ERR("bad value of %s [%s]", name, value);
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return false;
        }
        // The comma goes before each item but the first, so absent keys leave no empty item for
        // ParseEntry to refuse.
        if (knownItems++ > 0) {
            text += ',';
        }
        text += name;
        text += ':';
        text += value;
        return true;
    };
    bool ok = append(VSPACE_KEY_SPACE);
    for (const LayerRow &row : kLayerRows) {
        ok = ok && append(row.name);
    }
    ok = ok && append(VSPACE_KEY_REFERENCE);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

UniqueFd OpenStatusFile(const char *file)
{
    if (InSharedFolder(file))
        return shared::OpenOwn(file, O_RDONLY);
    return UniqueFd(open(file, O_RDONLY | O_CLOEXEC));
}

bool ClaimStatusFile()
{
    if (shared::OpenOwn(VSPACE_LAYER_STATUS_FILE, O_RDONLY).Valid())
        return true;
    if (errno != ENOENT)
        return false;
    // ENOENT stands for a missing file as well as one that is not ours. lstat tells them apart
    // without following a link, so even a dangling link counts as present.
    struct stat st {};
    if (lstat(VSPACE_LAYER_STATUS_FILE, &st) != 0)
        return errno == ENOENT;
    YLOG_ERR("%s is not a file of ours; set aside.", VSPACE_LAYER_STATUS_FILE);
    return shared::SetAside(VSPACE_LAYER_STATUS_FILE);
}

bool ArchiveStatusFile()
{
    // Copied here rather than by a copy program, which would follow a link
    // planted at the status file's name (or wait on a FIFO there) and write
    // through one at the archive's.
    UniqueFd source = OpenStatusFile(VSPACE_LAYER_STATUS_FILE);
    if (!source.Valid()) {
        YLOG_ERR("%s not copied to %s, errno=%m", VSPACE_LAYER_STATUS_FILE,
                 VSPACE_LAYER_ARCHIVE_FILE);
        return true;
    }
    // The whole text is read before the archive is touched; a read error half way leaves the old
    // archive intact.
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(source.Get(), chunk, sizeof chunk);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            YLOG_ERR("failed to read %s, errno=%m", VSPACE_LAYER_STATUS_FILE);
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    if (!shared::EnsureOwnFolder(ZELK_SPACE_HISTORY_DIR, 0700).Valid()) {
        YLOG_ERR("failed to make %s, errno=%m", ZELK_SPACE_HISTORY_DIR);
        return false;
    }
    const int rc = ReplaceFileContent(VSPACE_LAYER_ARCHIVE_FILE, text, geteuid(), getegid(), 0644);
    if (rc != 0) {
        YLOG_ERR("failed to write %s (0x%04X), errno=%m", VSPACE_LAYER_ARCHIVE_FILE,
                 static_cast<unsigned>(rc));
        return false;
    }
    return true;
}

PYLIBSZHASH NewEntryHash()
{
    PYLIBSZHASH hash = YLIBCSzHashAlloc(kVspaceHashSize);
    if (hash == nullptr) {
        // Logged before the error is set, since setting it replaces the code and place printed
        // here.
        YLOG_ERR("Failed to alloc list, [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    }
    return hash;
}

}  // namespace ylib::vspace

namespace ylib::vspace {

bool CopyOut(std::string_view text, char *out, int cbOut)
{
    // The sign is tested before the cast, which would turn a negative size into a huge one. The
    // terminator needs a byte too: 8 characters need cbOut of at least 9.
    if (out == nullptr || cbOut <= 0 || text.size() >= static_cast<size_t>(cbOut)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

}  // namespace ylib::vspace
