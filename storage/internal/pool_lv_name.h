// Naming rules between the logical volumes of a storage pool and what they
// hold, shared by the parse and its reverse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zelk_lvm.h"

namespace ylib::poollv {

inline constexpr std::string_view kVolumeLVPrefix = "volume_";
inline constexpr std::string_view kVolumeRefPrefix = "/volume";
inline constexpr std::string_view kLunLVPrefix = "iscsi_";
inline constexpr int kLunNameCount = 1000;

// "/volume12" for "volume_12"; nullopt for a name that is no volume's.
std::optional<std::string> VolumeReferenceOf(std::string_view lvName);
// "volume_12" for "/volume12"; nullopt for a reference that is no volume.
std::optional<std::string> VolumeLVNameOf(std::string_view reference);
// The first "iscsi_%d" (0 to 999) that no logical volume of the chain is
// named; nullopt when all are taken.
std::optional<std::string> FreeLunLVName(const LVM_LV_INFO *pLVs);

}  // namespace ylib::poollv
