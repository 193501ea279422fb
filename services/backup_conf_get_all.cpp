/*
 * Reads the configuration file of one backup kind into an array of records, one per named section.
 * The sections are counted first to size the array, then the file is read line by line, collecting
 * the keys of the current section in one reused hash. A section becomes a record only when the
 * next header or the end of the file closes it. Until the read has succeeded, SetArray owns the
 * records, so a failure on the way frees those already built.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "services/internal/backup_conf.h"
#include "zelk_backup.h"
#include "zelk_share.h"

namespace {

// A kind other than net or local is built as S3, so the kind must be checked before it gets here.
// NULL means the record could not be built.
void *BuildBackupSet(int kind, const char *name, YLIBSZHASH *keys)
{
    switch (kind) {
    case ZELK_BKP_KIND_NET:
        return ZELKNetBkpConfAlloc(name, keys);
    case ZELK_BKP_KIND_LOCAL:
        return ZELKLocalBkpConfAlloc(name, keys);
    default:
        return ZELKNetBkpS3ConfAlloc(name, keys);
    }
}

const char *BuilderName(int kind)
{
    switch (kind) {
    case ZELK_BKP_KIND_NET:
        return "ZELKNetBkpConfAlloc";
    case ZELK_BKP_KIND_LOCAL:
        return "ZELKLocalBkpConfAlloc";
    default:
        return "ZELKNetBkpS3ConfAlloc";
    }
}

bool IsPairBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimPair(std::string_view text)
{
    while (!text.empty() && IsPairBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsPairBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The sets read so far; freed unless handed to the caller.
class SetArray {
public:
    SetArray(int kind, int capacity) : kind_(kind), capacity_(capacity)
    {
        sets_ = static_cast<void **>(std::calloc(static_cast<std::size_t>(capacity), sizeof(void *)));
    }
    ~SetArray()
    {
        // The kind's free-all releases the array with its records.
        if (count_ > 0)
            ZELKBackupConfFreeAll(sets_, count_, kind_);
        else
            std::free(sets_);
    }
    SetArray(const SetArray &) = delete;
    SetArray &operator=(const SetArray &) = delete;
    bool Valid() const { return sets_ != nullptr; }
    bool Full() const { return count_ >= capacity_; }
    // Does not check the bounds: the caller has to ask Full() first.
    void Add(void *set) { sets_[count_++] = set; }
    int Count() const { return count_; }
    // Hands the array to the caller and forgets it, so the destructor then frees nothing. Without
    // records the array is freed here and the answer is NULL.
    void **Release()
    {
        void **out = count_ > 0 ? sets_ : nullptr;
        if (count_ == 0)
            std::free(sets_);
        sets_ = nullptr;
        count_ = 0;
        return out;
    }

private:
    int kind_;
    int capacity_;
    int count_ = 0;
    void **sets_ = nullptr;
};

// Reads every set of the file into sets. true; false (logged).
bool ReadBackupSets(const char *file, int kind, SetArray &sets)
{
    YLIBSZHASH *raw = YLIBCSzHashAlloc(1024);
    if (raw == nullptr) {
        ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d out of memory!!", __FILE_NAME__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    ylib::backup::UniqueHash keys(raw);
    ylib::conf::Source src;
    if (ylib::conf::OpenSource(file, "r", src) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    std::string current;
    // The finished section becomes a record, when it had a name.
    auto finish = [&]() {
        if (current.empty())
            return true;
        // The capacity comes from an earlier pass over the file, so a file that has gained
        // sections since then must stop here instead of writing past the array.
        if (sets.Full()) {
            ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d iCount [%d] >= cBkpset [%d].",
                          __FILE_NAME__, __LINE__, sets.Count(), sets.Count());
            return false;
        }
        void *set = BuildBackupSet(kind, current.c_str(), keys.get());
        if (set == nullptr) {
            ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL,
                          "%s:%d %s() failed!! szCurSetName=[%s], idx=[%d], errno=[0x%04X]",
                          __FILE_NAME__, __LINE__, BuilderName(kind), current.c_str(), sets.Count(),
                          YLIBCErrorGetCode());
            return false;
        }
        sets.Add(set);
        return true;
    };
    ylib::conf::LineReader lines(src.fp.Get());
    while (lines.Next()) {
        const std::string_view text = lines.Text();
        if (ylib::conf::IsSectionHeader(text)) {
            // The header closes the section before it, so that record has to be built before the
            // name and the keys are replaced.
            if (!finish())
                return false;
            const std::string header(TrimPair(text));
            char name[ZELK_BKP_SET_NAME_MAX + 1] = "";
            if (ZELKShareParseSectionName(header.c_str(), name, sizeof(name)) != 0) {
                ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL,
                              "%s:%d Failed to parse section name[%s], errno=[0x%04X]",
                              __FILE_NAME__, __LINE__, header.c_str(), YLIBCErrorGetCode());
                // An empty name makes the lines up to the next header be skipped and yields no
                // record, so one bad header does not fail the whole read.
                name[0] = '\0';
            }
            current = name;
            // The hash is shared by all sections; without this, keys of the previous set would
            // show up in the next one.
            YLIBCSzHashClear(keys.get());
            continue;
        }
        if (current.empty())
            continue;
        const std::string_view line = TrimPair(text);
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        const std::string key(eq == std::string_view::npos ? std::string_view() : TrimPair(line.substr(0, eq)));
        // Holds for a line without "=" as well as for one like "=x"; the line is logged and passed
        // over.
        if (key.empty()) {
            ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d YLIBCStrSepPair [%.*s] failed!! errno=[0x%04X]",
                          __FILE_NAME__, __LINE__, static_cast<int>(line.size()), line.data(),
                          YLIB_ERR_BAD_FORMAT);
            continue;
        }
        // Only the first "=" separates, so "a=b=c" gives the value "b=c". One pair of outer quotes
        // is dropped after trimming: "a b" in quotes has 5 characters, and the 3 from index 1 are
        // kept. The size check leaves a lone quote as it is.
        std::string_view value = TrimPair(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The setter receives the address of the pointer and can change it, so ownership is given
        // up for the call and taken back before the result is checked; the hash is thus freed on
        // failure too.
        raw = keys.release();
        const int set = YLIBCSzHashSetValue(&raw, key.c_str(), std::string(value).c_str());
        keys.reset(raw);
        if (set < 0) {
            ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d YLIBCSzHashSetValue() failed. errno=[0x%04X]",
                          __FILE_NAME__, __LINE__, YLIBCErrorGetCode());
            return false;
        }
    }
    // A read error also ends the loop; checking it before the last finish() keeps a half-read
    // section from becoming a record.
    if (lines.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return false;
    }
    // No header follows the last section, so it is closed here.
    return finish();
}

} // namespace

// Returns the number of records, or -1 with *ppSets NULL. The caller owns the array and frees it
// with ZELKBackupConfFreeAll, passing the same kind and the returned count. A result of 0 leaves
// *ppSets NULL, so nothing needs freeing.
int ZELKBackupConfGetAll(void ***ppSets, int kind)
{
    if (ppSets == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *ppSets = nullptr;
    const char *file = ylib::backup::KindFile(kind);
    if (file == nullptr)
        return -1;
    const int sections = ZELKBackupConfSectionCount(file);
    if (sections < 0) {
        ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL,
                      "%s:%d ZELKBackupConfSectionCount() failed!! errno=[0x%04X]", __FILE_NAME__,
                      __LINE__, YLIBCErrorGetCode());
        return -1;
    }
    if (sections == 0)
        return 0;
    SetArray sets(kind, sections);
    if (!sets.Valid()) {
        ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d out of memory!!", __FILE_NAME__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // One read takes one host-MAC id for the defaults of all its sets.
    const ylib::backup::KeptHostMacId hostId;
    if (!ReadBackupSets(file, kind, sets))
        return -1;
    // Must be taken before Release(), which resets the count to 0. It can be lower than the number
    // of sections when headers were skipped.
    const int count = sets.Count();
    *ppSets = sets.Release();
    return count;
}
