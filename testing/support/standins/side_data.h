// Test support for files' side data: the DOS attributes that the stand-in
// library keeps per file for the appliance kernel's calls, and a stand-in of
// the ACL tool that keeps every argument exactly, newlines included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ylib_testing {

// Plants the kernel's DOS attributes and creation time of the file at path
// (by its device and inode, as the stand-in looks them up).
void setDosAttributes(const std::string &path, uint32_t attributes, int64_t createTime = 0);
// The attributes the stand-in holds for the file; 0 when none.
uint32_t dosAttributes(const std::string &path);
// The creation time the stand-in holds for the file; 0 when none.
int64_t dosCreateTime(const std::string &path);

// "/usr/zelk/bin/zelkacltool" installed in the root; it answers 0.
class AclTool {
public:
    AclTool();
    // The arguments of every call so far, in order, each exactly as given.
    std::vector<std::vector<std::string>> calls() const;
};

} // namespace ylib_testing
