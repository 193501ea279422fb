// What the SMS configuration readers share: a zeroed record filled from one
// section of the configuration file with the section's keys in a hash, both
// released on every path unless the record is handed out.
#pragma once

#include <cstdlib>

#include "ylib_hash.h"

namespace ylib::sms {

// Logs "Out of memory!!" and sets no memory; false.
bool OutOfMemory();
// The section of the SMS configuration file into *hash: false when it cannot
// be read (logged as "<failText> szFile=[...], zelkerr=[...]") or is empty
// (section error set).
bool ReadSection(const char *section, PYLIBSZHASH *hash, const char *failText);
// The key's value; nullptr (not found set, logged) when the section lacks it.
const char *Key(const YLIBSZHASH *hash, const char *name);
// A heap copy of value into field; false (no memory set) when memory ran out.
bool Copy(const char *value, char *&field);

template <typename Rec, void (*Free)(Rec *)>
class SectionRecord {
public:
    SectionRecord()
        : hash_(YLIBCSzHashAlloc(512)), rec_(static_cast<Rec *>(std::calloc(1, sizeof(Rec))))
    {
    }
    ~SectionRecord()
    {
        YLIBCSzHashFree(hash_);
        if (rec_ != nullptr)
            Free(rec_);
    }
    SectionRecord(const SectionRecord &) = delete;
    SectionRecord &operator=(const SectionRecord &) = delete;

    // False (logged, no memory set) when the hash or the record could not
    // be had.
    bool Made() const { return (hash_ != nullptr && rec_ != nullptr) || OutOfMemory(); }
    bool Read(const char *section, const char *failText)
    {
        return ReadSection(section, &hash_, failText);
    }
    const char *Key(const char *name) const { return ylib::sms::Key(hash_, name); }
    Rec &Get() { return *rec_; }
    // The filled record, now the caller's.
    Rec *Release()
    {
        Rec *rec = rec_;
        rec_ = nullptr;
        return rec;
    }

private:
    PYLIBSZHASH hash_;
    Rec *rec_;
};

} // namespace ylib::sms
