// A database's worth of ordinary users for the dump at scale: every fifth
// without a Samba line, every third without a misc line, every seventh with
// a privilege list long enough to reach past the first 256 bytes of its
// stored block, and uids that do not follow the names' order.
#pragma once

#include <string>

#include "testing/support/fixtures/accounts.h"

namespace many_users {

inline ylib_testing::AccountFiles Make(int users)
{
    ylib_testing::AccountFiles f;
    f.passwd = "root:x:0:0:root:/root:/bin/sh\n";
    f.shadow = "root:!:20000:0:99999:7:::\n";
    f.userConf = "#$_@UID__INDEX@_$1029$\n# record user misc, format "
                 "\"user_name:user_privilege:user_mail\"\n";
    for (int i = 0; i < users; ++i) {
        const std::string name = "user" + std::to_string(i);
        const std::string uid = std::to_string(2000 + (i * 7919) % users);
        f.passwd += name + ":x:" + uid + ":100:User " + uid + ":/var/services/homes/" + name +
                    ":/bin/sh\n";
        f.shadow += name + ":$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:20000:0:99999:7:::\n";
        if (i % 3 != 0)
            f.userConf += name + ":" + std::to_string(i % 2) + ":" + name + "@example.com\n";
        if (i % 5 != 0)
            f.smbpasswd += name + ":" + uid +
                           ":E52CAC67419A9A224A3B108F3FA6CB6D:8846F7EAEE8FB117AD06BDD830B7586C:"
                           "[U          ]:LCT-5F5E1000:\n";
        std::string privileges = "USER" + std::to_string(i) + ":ZELK.FTP:ZELK.WebDav";
        if (i % 7 == 0)
            for (int p = 0; p < 24; ++p)
                privileges += ":ZELK.App" + std::to_string(p) + "-" + std::to_string(i);
        f.appPrivilege += privileges + "\n";
    }
    return f;
}

}  // namespace many_users
