/*
 * Swaps one prefix for another with the rest of the name kept unchecked, and finds a free LUN name
 * by trying numbers against the names in use.
 */
#include "storage/internal/pool_lv_name.h"

#include <set>

namespace ylib::poollv {

std::optional<std::string> VolumeReferenceOf(std::string_view lvName)
{
    if (!lvName.starts_with(kVolumeLVPrefix)) {
        return std::nullopt;
    }
    // Needs no digits after the prefix: "volume_" alone gives "/volume".
    std::string reference(kVolumeRefPrefix);
    reference += lvName.substr(kVolumeLVPrefix.size());
    return reference;
}

std::optional<std::string> VolumeLVNameOf(std::string_view reference)
{
    if (!reference.starts_with(kVolumeRefPrefix)) {
        return std::nullopt;
    }
    std::string name(kVolumeLVPrefix);
    name += reference.substr(kVolumeRefPrefix.size());
    return name;
}

std::optional<std::string> FreeLunLVName(const LVM_LV_INFO *pLVs)
{
    // The views borrow the chain's text, so the chain must outlive the set.
    std::set<std::string_view> taken;
    for (const LVM_LV_INFO *lv = pLVs; lv != nullptr; lv = lv->next) {
        taken.insert(lv->szLVName);
    }
    // The lowest gap wins: with 0 and 2 taken the answer is "iscsi_1".
    for (int n = 0; n < kLunNameCount; ++n) {
        std::string name = std::string(kLunLVPrefix) + std::to_string(n);
        if (!taken.contains(name)) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace ylib::poollv
