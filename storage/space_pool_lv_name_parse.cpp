/*
 * Goes from a logical volume's name back to the reference and space type behind it, the reverse of
 * ZELKSpacePoolLVNameGet. The name is tried as "lv", as a volume, by the LUN prefix and last as
 * the metadata volume, and the first match decides. The reference comes from the block, from the
 * name itself or from the pool metadata respectively. *pType is set only once the reference is in
 * szOut, so a failed call leaves it alone.
 */
#include <cstring>
#include <string_view>

#include "core/internal/log.h"
#include "storage/internal/pool_lv_name.h"
#include "zelk_pool_meta.h"
#include "zelk_space.h"

namespace {

bool PoolLVNameCopy(std::string_view text, char *out, int cbOut)
{
    // Room is needed for the terminator too: with cbOut 9 the 8 characters of "volume_1" fit,
    // while a name of 9 is refused rather than cut.
    if (text.size() >= static_cast<size_t>(cbOut)) {
        YLOG_ERR("name too long [%.*s]", static_cast<int>(text.size()), text.data());
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

}  // namespace

extern "C" int ZELKSpacePoolLVNameParse(const SPACE_POOL_LV_NAME_PARSE *pRequest, char *szOut,
                                        int cbOut, int *pType)
{
    if (pRequest == nullptr || pRequest->pLV == nullptr || pRequest->szVGPath == nullptr ||
        szOut == nullptr || cbOut <= 0 || pType == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string_view name = pRequest->pLV->szLVName;
    if (name == "lv") {
        // Only "lv" takes its answer from the block, so a null pBlock is an error here and
        // accepted for the other names.
        if (pRequest->pBlock == nullptr) {
            YLOG_ERR("bad parameters");
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        if (!PoolLVNameCopy(pRequest->pBlock->szReference, szOut, cbOut)) {
            return -1;
        }
        *pType = pRequest->pBlock->type;
        return 0;
    }
    if (std::optional<std::string> reference = ylib::poollv::VolumeReferenceOf(name)) {
        if (!PoolLVNameCopy(*reference, szOut, cbOut)) {
            return -1;
        }
        *pType = ZELK_SPACE_TYPE_VOLUME;
        return 0;
    }
    if (name.starts_with(ylib::poollv::kLunLVPrefix)) {
        // Key given and value null: the lookup runs by key and writes the LUN's reference straight
        // into szOut.
        POOL_META_PAIR pair{pRequest->pLV->szLVName, nullptr};
        if (ZELKSpacePoolMetaGet(pRequest->szVGPath, &pair, szOut, cbOut) != 0) {
            YLOG_ERR("failed to get pool meta from '%s', key: '%s'", pRequest->szVGPath,
                     pRequest->pLV->szLVName);
            return -1;
        }
        *pType = ZELK_SPACE_TYPE_ISCSI;
        return 0;
    }
    // The metadata volume has no reference: the call succeeds with szOut and *pType just as the
    // caller passed them.
    if (name == ZELK_POOL_META_FILE) {
        return 0;
    }
    YLOG_ERR("Unknown lv name '%s'", pRequest->pLV->szLVName);
    return -1;
}
