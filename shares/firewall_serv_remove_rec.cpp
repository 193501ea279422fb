#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "zelk_firewall.h"

namespace {

// scandir's array and every entry in it.
class DirEntries {
public:
    DirEntries() = default;
    ~DirEntries()
    {
        for (int i = 0; i < n_; ++i)
            free(list_[i]);
        free(list_);
    }
    DirEntries(const DirEntries &) = delete;
    DirEntries &operator=(const DirEntries &) = delete;
    int Scan(const char *dir)
    {
        n_ = scandir(dir, &list_, nullptr, alphasort);
        return n_;
    }
    const char *Name(int i) const { return list_[i]->d_name; }

private:
    dirent **list_ = nullptr;
    int n_ = 0;
};

}  // namespace

int ZELKFirewallServRemoveRec(const char *szService)
{
    if (szService == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    DirEntries entries;
    const int n = entries.Scan(ZELK_FIREWALL_DIR);
    if (n < 3)
        return -1;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        const std::string name = entries.Name(i);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // A profile's rewrite killed before its rename left its temporary
    // beside it: that is no profile, and the rewrite of the profile itself
    // would remove it before its turn came.
    for (const std::string &name : ylib::FilesOfTheirOwn(ZELK_FIREWALL_DIR, std::move(names))) {
        const std::string path = std::string(ZELK_FIREWALL_DIR) + "/" + name;
        if (FirewallIServRemoveFromFile(szService, path.c_str()) < 0)
            return -1;
    }
    return 0;
}
