// Taking a service out of the firewall profiles: the "SYS:" lists of the
// rules lose its name, a rule left with none goes, everything else stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "testing/support/root/fixture.h"
#include "zelk_firewall.h"

namespace {

using namespace ylib_testing;

TEST(FirewallService, PortsValueLosesTheServiceName)
{
    struct Case {
        const char *ports;
        const char *kept;  // nullptr: no SYS: list
        int empty;
        int found;
    };
    const Case cases[] = {
        {"SYS:ftp,smb", "SYS:smb", 0, 1},
        {"SYS:smb,ftp,afp", "SYS:smb,afp", 0, 1},
        {"SYS:ftp", "SYS:", 1, 1},
        {"SYS:ftps,smb", "SYS:ftps,smb", 0, 0},
        {"21,22", nullptr, 0, 0},
        {"SYS:", nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ports);
        int empty = 0;
        int found = 0;
        char *kept = FirewallIServListRemove("ftp", c.ports, &empty, &found);
        EXPECT_EQ(kept == nullptr ? std::string("(null)") : std::string(kept),
                  c.kept == nullptr ? "(null)" : c.kept);
        EXPECT_EQ(empty, c.empty);
        EXPECT_EQ(found, c.found);
        free(kept);
    }
}

TEST(FirewallService, EveryProfileLosesTheService)
{
    const std::string a = "[RULE1]\nports=SYS:ftp,smb\naction=allow\n"
                          "[RULE2]\nports=SYS:ftp\n"
                          "[RULE3]\nports=21,22\n"
                          "[RULE4]\nports=SYS:smb\n"
                          "[OTHER]\nports=SYS:ftp\n";
    writeFile("/etc/firewall/a.conf", a);
    writeFile("/etc/firewall/b.conf", "[RULE9]\nports=SYS:afp,ftp\n");
    // Beside them what a rewrite killed before its rename left (its writer
    // gone, the text cut short) and the temporary of one still writing (this
    // process): neither is a profile, and the first goes.
    writeFile("/etc/firewall/a.conf.999999.Zx81Qa", "[RULE1]\nports=SYS:f", 0600);
    const std::string writing = "/etc/firewall/b.conf." + std::to_string(getpid()) + ".Ab12Cd";
    writeFile(writing, "", 0600);
    EXPECT_EQ(ZELKFirewallServRemoveRec("ftp"), 0);
    EXPECT_EQ(run({"/bin/ls", "/etc/firewall"}).out,
              "a.conf\nb.conf\n" + writing.substr(writing.rfind('/') + 1) + "\n");
    EXPECT_EQ(readFile(writing), "");
    // The section writer puts the keys of a rewritten section back in its
    // hash's order.
    EXPECT_EQ(readFile("/etc/firewall/a.conf"),
              "[RULE1]\naction=allow\nports=SYS:smb\n"
              "[RULE3]\nports=21,22\n"
              "[RULE4]\nports=SYS:smb\n"
              "[OTHER]\nports=SYS:ftp\n");
    EXPECT_EQ(readFile("/etc/firewall/b.conf"), "[RULE9]\nports=SYS:afp\n");

    emptyFolder("/etc/firewall");
    EXPECT_EQ(ZELKFirewallServRemoveRec("ftp"), -1);
    EXPECT_EQ(ZELKFirewallServRemoveRec(nullptr), -1);
}

}  // namespace
