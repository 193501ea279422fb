/*
 * Moves backup task sets between records and the sections of a conf file. Builders check their
 * input, get the host-MAC id and make heap copies of the key values. Writers load the section's
 * present keys, let a callback set the record's own, make the file private and then write.
 * WriteSets does this for many sets in one rewrite, and goes back to WriteSet for each when the
 * list and the file do not pair up plainly.
 */
#include "services/internal/backup_conf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/conf_section.h"
#include "core/internal/conf_sections.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_file.h"

namespace ylib::backup {

const char *KindFile(int kind)
{
    switch (kind) {
    case ZELK_BKP_KIND_NET:
        return ZELK_NETBKP_CONF;
    case ZELK_BKP_KIND_LOCAL:
        return ZELK_LOCALBKP_CONF;
    case ZELK_BKP_KIND_S3:
        return ZELK_NETBKPS3_CONF;
    default:
        return nullptr;
    }
}

namespace {

// The innermost KeptHostMacId alive on this thread, or null when ids are not being kept.
thread_local KeptHostMacId *tKept = nullptr;

} // namespace

// Objects nest as a stack through outer_, so they must end in reverse order on the thread that
// made them. An inner one does not take over the outer one's id but makes its own.
KeptHostMacId::KeptHostMacId() : outer_(tKept) { tKept = this; }

KeptHostMacId::~KeptHostMacId() { tKept = outer_; }

bool HostMacId(int module, std::string *id)
{
    if (tKept != nullptr && tKept->made_) {
        *id = tKept->id_;
        return true;
    }
    char buf[ZELK_BKP_HOST_MAC_SIZE] = "";
    if (ZELKBkpCreateHostMac(buf, sizeof(buf)) != 0) {
        ZELKBackupLog(0, module, "%s:%d ZELKBkpCreateHostMac() failed.", __FILE_NAME__, __LINE__);
        return false;
    }
    id->assign(buf);
    if (tKept != nullptr) {
        tKept->id_ = *id;
        tKept->made_ = true;
    }
    return true;
}

const char *Value(const YLIBSZHASH *keys, const char *key)
{
    return YLIBCSzHashGetValue(keys, key);
}

// The fallback covers an absent key and a value out of range, not bad text: "abc" gives 0 and
// "12x" gives 12, as nothing checks where strtol stopped.
int Number(const YLIBSZHASH *keys, const char *key, int fallback)
{
    const char *value = Value(keys, key);
    if (value == nullptr)
        return fallback;
    const long n = std::strtol(value, nullptr, 10);
    // Beyond an int the text is no number this file holds.
    if (n > INT32_MAX || n < INT32_MIN)
        return fallback;
    return static_cast<int>(n);
}

// Overwrites *field without freeing it, so it must not own a string yet. A null text becomes an
// empty heap string.
bool CopyString(char **field, const char *text)
{
    *field = ::strdup(text != nullptr ? text : "");
    return *field != nullptr;
}

bool TakeString(char **field, const YLIBSZHASH *keys, const char *key, const char *fallback)
{
    // A key that is present with an empty value keeps the empty text; the fallback is for an
    // absent key.
    const char *value = Value(keys, key);
    return CopyString(field, value != nullptr ? value : fallback);
}

namespace {

// The index is the destination number in both directions: "usb" is 1 for LocalDestName and
// LocalDestType alike. Reordering the names would change what stored numbers and texts mean, and a
// new name needs kLocalDestCount raised.
constexpr const char *kLocalDestNames[] = {"internal", "usb", "esata", "usbbkp", "esatabkp"};
constexpr int kLocalDestCount = 5;

} // namespace

const char *LocalDestName(int type)
{
    return type >= 0 && type < kLocalDestCount ? kLocalDestNames[type] : "";
}

int LocalDestType(const char *text)
{
    for (int i = 0; text != nullptr && i < kLocalDestCount; ++i)
        if (std::strcmp(text, kLocalDestNames[i]) == 0)
            return i;
    return ZELK_LOCALBKP_DEST_NONE;
}

bool SetNameOk(const char *name)
{
    return name != nullptr && name[0] != '\0';
}

bool BuildStart(const char *setName, const YLIBSZHASH *keys, int module, std::string *hostMac)
{
    if (!SetNameOk(setName) || keys == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return HostMacId(module, hostMac);
}

// Starting from zero bytes leaves the string fields null until they are copied, so a half-built
// record can go to its kind's free.
void *ZeroedRecord(std::size_t size)
{
    void *p = std::calloc(1, size);
    if (p == nullptr)
        NoMemory();
    return p;
}

void NoMemory() { YLIB_SET_ERR(YLIB_ERR_NO_MEMORY); }

bool PutText(YLIBSZHASH **hash, const char *key, const char *text)
{
    return YLIBCSzHashSetValue(hash, key, text != nullptr ? text : "") >= 0;
}

bool PutNumber(YLIBSZHASH **hash, const char *key, int value)
{
    return PutText(hash, key, std::to_string(value).c_str());
}

namespace {

// The task files hold secrets: a new one is made 0600, an existing one
// loses every bit for group and others before the secrets go in (the
// rewrite keeps the mode).
bool MakePrivate(const char *file, int module)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging on a FIFO, which the regular-file test below then rejects.
    const int fd = ::open(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            ZELKBackupLog(0, module, "%s:%d Failed to stat file [%s], errno=[%d/%m]", __FILE_NAME__,
                          __LINE__, file, errno);
            YLIB_SET_ERR(YLIB_ERR_STAT);
            return false;
        }
        // O_EXCL makes this fail with EEXIST when another process created the file since the first
        // open. The function then starts over and narrows that file's mode instead.
        const int made = ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0 && errno != EEXIST) {
            ZELKBackupLog(0, module, "%s:%d Failed to open file [%s], errno=[%d/%m]", __FILE_NAME__,
                          __LINE__, file, errno);
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return false;
        }
        if (made >= 0) {
            // The umask may have taken bits, never added them.
            ::fchmod(made, 0600);
            ::close(made);
            return true;
        }
        return MakePrivate(file, module);
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Mode 0644 has bits in 077 and becomes 0600; a file that is already private is left alone.
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    if (!ok) {
        ZELKBackupLog(0, module, "%s:%d Failed to stat file [%s], errno=[%d/%m]", __FILE_NAME__,
                      __LINE__, file, errno);
        YLIB_SET_ERR(YLIB_ERR_STAT);
    }
    return ok;
}

void LogSetSectionFailure(int module, const char *file, const char *oldSection,
                          const char *newSection = nullptr)
{
    ZELKBackupLog(0, module,
                  "%s:%d YLIBCFileSetSection() failed!! szFile=[%s], old_section=[%s], "
                  "new_section=[%s], errno=[0x%04X]",
                  __FILE_NAME__, __LINE__, file, oldSection,
                  newSection != nullptr ? newSection : oldSection, YLIBCErrorGetCode());
}

} // namespace

// Keys that fill does not set keep their values from the old section, because that section is
// loaded first. The callback runs before the file is touched, so a failed fill changes nothing on
// disk.
int WriteSet(const char *file, int module, const char *oldSection, const char *setName,
             const std::function<bool(YLIBSZHASH **)> &fill)
{
    if (!SetNameOk(setName)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    YLIBSZHASH *raw = YLIBCSzHashAlloc(1024);
    if (raw == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    UniqueHash hash(raw);
    bool replace = false;
    // Without an old name or a file there is nothing to load, and the set is added as a new
    // section.
    if (oldSection != nullptr && oldSection[0] != '\0' && ::access(file, F_OK) == 0) {
        const int n = YLIBCFileGetSection(file, oldSection, &raw);
        // The call gets the pointer's address and may replace the block. The guard therefore lets
        // go of its old pointer without freeing it and takes over what raw now holds, on failure
        // as well; fill below is handled the same way.
        hash.release();
        hash.reset(raw);
        if (n < 0) {
            ZELKBackupLog(0, module, "%s:%d YLIBCFileGetSection() failed!! szFile=[%s], section=[%s]",
                          __FILE_NAME__, __LINE__, file, oldSection);
            return -1;
        }
        // A section with no keys counts as not there, so the set is added, not replaced.
        replace = n > 0;
    }
    raw = hash.get();
    const bool filled = fill(&raw);
    hash.release();
    hash.reset(raw);
    if (!filled)
        return -1;
    if (!MakePrivate(file, module))
        return -1;
    if (!replace) {
        // Adding must report at least 1, while the replacement below accepts 0.
        if (YLIBCFileAddSection(file, setName, hash.get(), ZELK_BKP_LINE_FORMAT) < 1) {
            ZELKBackupLog(0, module,
                          "%s:%d YLIBCFileAddSection() failed!! szFile=[%s], section=[%s], "
                          "errno=[0x%04X]",
                          __FILE_NAME__, __LINE__, file, setName, YLIBCErrorGetCode());
            return -1;
        }
        return 0;
    }
    if (YLIBCFileSetSection(file, oldSection, setName, hash.get(), ZELK_BKP_LINE_FORMAT) < 0) {
        LogSetSectionFailure(module, file, oldSection, setName);
        return -1;
    }
    return 0;
}

// All checks that can send the work back to the loop come before the first fill, so the loop
// starts from untouched hashes and an untouched file.
int WriteSets(const char *file, int module, const std::vector<SetWrite> &sets)
{
    const auto oneByOne = [&] {
        int failed = 0;
        for (const SetWrite &set : sets)
            if (WriteSet(file, module, set.name, set.name, set.fill) != 0)
                ++failed;
        return failed;
    };
    std::vector<conf::SectionPairs> sections;
    // A single set gains nothing from the shared pass, and a file that is missing or cannot be
    // read is left to WriteSet's own handling.
    if (sets.size() < 2 || file == nullptr || ::access(file, F_OK) != 0 ||
        conf::ReadAllSections(file, sections) != 0)
        return oneByOne();
    // Each set's pairs are those its single write would read: the first
    // block of its section. A name the loop would treat otherwise (no
    // section, one without keys, a name given twice) leaves the whole
    // write to the loop, so the file ends as it would.
    std::map<std::string_view, conf::SectionPairs *> byName;
    // emplace keeps the first entry of a name, so a repeated section resolves to its first block.
    // The map's keys are views into sections, which must not change while the map is in use.
    for (conf::SectionPairs &section : sections)
        byName.emplace(section.name, &section);
    std::vector<conf::SectionPairs *> targets;
    for (const SetWrite &set : sets) {
        // The name is checked first because a null pointer cannot be turned into a string_view
        // key.
        const auto found = SetNameOk(set.name) ? byName.find(set.name) : byName.end();
        if (found == byName.end() || found->second == nullptr || found->second->pairs->nItem < 1)
            return oneByOne();
        targets.push_back(found->second);
        // Marks the section as taken: for the sets "a", "b", "a" the third lookup finds null and
        // the loop takes over.
        found->second = nullptr;
    }
    int failed = 0;
    std::vector<conf::SectionWrite> writes;
    // targets was filled in the order of sets, so index i means the same set in both.
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // A set whose keys cannot be set is not written; the others are.
        if (!WithBlockAddress(targets[i]->pairs, [&](YLIBSZHASH **pp) { return sets[i].fill(pp); })) {
            ++failed;
            continue;
        }
        // One whose text the section writer refuses fails alone, as its
        // single write does, and does not hold back the others.
        const int refused =
            conf::CheckSectionText(sets[i].name, targets[i]->pairs.get(), ZELK_BKP_LINE_FORMAT);
        if (refused != 0) {
            YLIB_SET_ERR(refused);
            LogSetSectionFailure(module, file, sets[i].name);
            ++failed;
            continue;
        }
        // Only a raw pointer is stored; sections still owns the pairs and must outlive
        // WriteSections.
        writes.push_back({targets[i]->name, targets[i]->pairs.get()});
    }
    // Nothing left to write means that all sets failed, so the file's mode is not touched either.
    if (writes.empty())
        return failed;
    if (!MakePrivate(file, module))
        return static_cast<int>(sets.size());
    if (conf::WriteSections(file, writes, ZELK_BKP_LINE_FORMAT) < 0) {
        // Nothing was written: each set failed as its single write would.
        for (const conf::SectionWrite &w : writes)
            LogSetSectionFailure(module, file, w.name.c_str());
        return static_cast<int>(sets.size());
    }
    // Counts the sets dropped before the write. Of five sets with one refused, a good write gives
    // 1, and a failed one gave 5 above, since the other four were lost too.
    return failed;
}

} // namespace ylib::backup
