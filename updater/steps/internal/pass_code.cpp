/*
 * Task sets are loaded by kind, have a password field replaced in memory and are written back
 * together; a Base64 decoder serves the password steps beside this. StoreSets gets bare pointers
 * into a BackupSets, so that object must live until the store returns.
 */
#include "updater/steps/internal/pass_code.h"

#include <cstdlib>
#include <cstring>
#include <string.h>

#include "core/internal/secret_buffer.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_cipher.h"
#include "zelk_backup.h"

namespace updt::steps {

bool ReencipherField(char *&field)
{
    char *next = nullptr;
    if (UpdateEncryptPassCode(field, static_cast<int>(strlen(field)), &next) != 0) return false;
    // The copy is made before the old text is touched, so a failed allocation leaves the field
    // whole.
    char *copy = strdup(next);
    if (copy == nullptr) return false;
    explicit_bzero(field, strlen(field));
    free(field);
    field = copy;
    return true;
}

BackupSets::BackupSets(int k) : kind(k) {}
BackupSets::~BackupSets() { ZELKBackupConfFreeAll(sets, count, kind); }

bool BackupSets::Load()
{
    count = ZELKBackupConfGetAll(&sets, kind);
    if (count >= 0) return true;
    // The destructor hands count to the free call, so a negative error value must not stay in it.
    count = 0;
    STEP_LOG("ZELKBackupConfGetAll() failed!!\n");
    return false;
}

int StoreSets(int kind, const std::vector<void *> &sets, const char *storeName)
{
    const int count = static_cast<int>(sets.size());
    int failed = ZELKBackupConfSetAll(sets.data(), count, kind);
    // A negative return stands for the whole rewrite failing, so each set gets its log line.
    if (failed < 0) failed = count;
    for (int i = 0; i < failed; ++i) STEP_LOG("%s() failed!!\n", storeName);
    return failed == 0 ? 0 : -1;
}

bool DecodeBase64(const char *szText, std::vector<unsigned char> &out)
{
    const size_t cch = strlen(szText);
    // Room for three bytes per four characters plus 3 spare: 8 characters give 9. The decoder
    // takes that room in cb and leaves the real length there.
    out.assign(cch / 4 * 3 + 3, 0);
    size_t cb = out.size();
    if (!ZELKEncodingBase64Decode(szText, cch, out.data(), &cb)) {
        ylib::Wipe(out);
        out.clear();
        return false;
    }
    out.resize(cb);
    return true;
}

}  // namespace updt::steps
