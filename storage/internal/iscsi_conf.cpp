/*
 * Checks text before it goes into the iSCSI configuration files, collects the key and value pairs
 * of a section and builds the section names. Pairs are gathered first and then stored into a
 * string hash in the order they were added. Hashes and trimmed copies that may hold secrets are
 * overwritten before their memory is given back.
 */
#include "storage/internal/iscsi_conf.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/internal/conf_line.h"
#include "core/internal/log.h"
#include "storage/internal/iscsi_lock.h"
#include "ylib_hash.h"

namespace zelk::iscsi {

const ConfFile kTargetFile = {ZELK_ISCSI_TARGET_CONF, kLockTarget, "target", 0600};
const ConfFile kLunFile = {ZELK_ISCSI_LUN_CONF, kLockLun, "action", 0644};
const ConfFile kMappingFile = {ZELK_ISCSI_MAPPING_CONF, kLockMapping, "action", 0644};
const ConfFile kAclFile = {ZELK_ISCSI_ACL_CONF, kLockAcl, "action", 0644};

void WipedHashFree::operator()(YLIBSZHASH *hash) const
{
    if (hash == nullptr)
        return;
    // The block's size comes from its own header, so it must be worked out before the wipe clears
    // those fields.
    const std::size_t size = static_cast<std::size_t>(YLIB_SZHASH_HEADER_SIZE) +
                             static_cast<std::size_t>(hash->nBucket) * sizeof(YLIBSZHASH_BUCKET) +
                             static_cast<std::size_t>(hash->cbStrArea);
    // Unlike a plain memset, this is not dropped as a dead store before the free.
    explicit_bzero(hash, size);
    YLIBCSzHashFree(hash);
}

bool FieldWritable(const char *field, std::size_t size)
{
    const std::size_t len = strnlen(field, size);
    // A field without a terminator gives len equal to size and is refused before its text is
    // looked at.
    return len < size && ylib::conf::ValueWritable(std::string_view(field, len));
}

bool SecretWritable(const char *field, std::size_t size)
{
    // Must come first: it proves the terminator that the unbounded view below relies on.
    if (!FieldWritable(field, size))
        return false;
    const std::string_view text(field);
    std::string trimmed;
    const bool same = ylib::conf::TrimInto(text, trimmed) == text;
    // The copy is a secret too, also in the bytes the trim left past its end.
    trimmed.resize(trimmed.capacity());
    explicit_bzero(trimmed.data(), trimmed.size());
    return same;
}

int32_t LunKindOf(std::string_view rootPath)
{
    if (rootPath.empty() || rootPath.starts_with("/dev"))
        return ZELK_ISCSI_LUN_BLOCK;
    if (rootPath.starts_with("/volume"))
        return ZELK_ISCSI_LUN_FILE;
    return 0;
}

bool InitiatorIqnWritable(const char *iqn)
{
    const std::string_view text(iqn);
    if (text.empty() || !ylib::conf::SectionNameWritable(text))
        return false;
    for (const char c : text)
        if (ylib::conf::IsHeaderBlank(c))
            return false;
    return true;
}

// Only the pointers are kept, so key and value must outlive the call to StoreInto.
void SectionPairs::Text(const char *key, const char *value)
{
    Pair &p = pairs_.emplace_back();
    p.key = key;
    p.text = value;
}

void SectionPairs::Number(const char *key, long long value)
{
    Pair &p = pairs_.emplace_back();
    p.key = key;
    p.text = nullptr;
    // The longest value, -9223372036854775808, takes 20 characters and a terminator, within the 24
    // bytes.
    std::snprintf(p.number, sizeof p.number, "%lld", value);
}

void SectionPairs::Unsigned(const char *key, unsigned long long value)
{
    Pair &p = pairs_.emplace_back();
    p.key = key;
    p.text = nullptr;
    std::snprintf(p.number, sizeof p.number, "%llu", value);
}

bool SectionPairs::StoreInto(SectionHash &hash) const
{
    for (const Pair &p : pairs_) {
        // The setter takes the pointer's address and may change it, so ownership is lent out for
        // the call and taken back before rc is tested. On a failure the hash is still owned and
        // keeps the pairs stored so far.
        YLIBSZHASH *raw = hash.release();
        const int rc = YLIBCSzHashSetValue(&raw, p.key, p.text != nullptr ? p.text : p.number);
        hash.reset(raw);
        if (rc < 0)
            return false;
    }
    return true;
}

std::string TargetSection(int tid) { return "iSCSI_T" + std::to_string(tid); }

std::string LunSection(int lid) { return "iSCSI_L" + std::to_string(lid); }

std::string MappingSection(int tid, int lid)
{
    // The target comes first: tid 1 and lid 2 give "iSCSI_MAP_T1_L2".
    return "iSCSI_MAP_T" + std::to_string(tid) + "_L" + std::to_string(lid);
}

std::string AclSection(int tid, const char *iqn)
{
    return "iSCSI_ACL_T" + std::to_string(tid) + "_" + iqn;
}

}  // namespace zelk::iscsi
