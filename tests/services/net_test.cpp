// IPv4 address texts, the default gateway, name look-ups and reachability,
// all inside the test's own network namespace on loopback addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <utility>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "zelk_net.h"

namespace {

using ylib::UniqueFd;
using namespace ylib_testing;
using Clock = std::chrono::steady_clock;

// Checks the parsing of address texts, the default gateway, name resolution and the reachability
// check against local listeners, routes and a hosts file. The helpers near the top build sockets
// on loopback addresses: one listens, and another connects and then sits unaccepted in the
// listener's queue. Tests that open connections or resolve names use the Loopback fixture, because
// a new network namespace starts with its loopback link down. Elapsed time is measured where a
// test must tell waiting from answering at once.
void runOrFail(const std::vector<std::string> &argv)
{
    const auto r = ylib_testing::run(argv);
    ASSERT_EQ(r.status, 0) << argv[0] << " " << argv[1] << ": " << r.err;
}

sockaddr_in loopback(const char *addr, uint16_t port)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    inet_pton(AF_INET, addr, &sin.sin_addr);
    return sin;
}

// A listening socket on addr (port 0: a free one) with this backlog.
UniqueFd listener(const char *addr, uint16_t port, int backlog, uint16_t *bound = nullptr)
{
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sin = loopback(addr, port);
    EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0) << addr;
    EXPECT_EQ(listen(fd.Get(), backlog), 0);
    socklen_t len = sizeof sin;
    // Port 0 lets the kernel choose a port, so the real number has to be read back after bind
    // before a caller can use it.
    getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&sin), &len);
    if (bound != nullptr)
        *bound = ntohs(sin.sin_port);
    return fd;
}

// A client that has connected (it sits in the listener's accept queue).
UniqueFd queuedClient(const char *addr, uint16_t port)
{
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in sin = loopback(addr, port);
    // The socket does not block, so connect returns before the handshake is done. The poll then
    // waits up to five seconds for the socket to become writable.
    connect(fd.Get(), reinterpret_cast<sockaddr *>(&sin), sizeof sin);
    pollfd p{fd.Get(), POLLOUT, 0};
    poll(&p, 1, 5000);
    return fd;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Loopback : public testing::Test {
protected:
    void SetUp() override { runOrFail({"ip", "link", "set", "lo", "up"}); }
};

TEST(AddressText, UsableHostAddresses)
{
    struct Row {
        const char *text;
        int parts, isAddr;
        int first;
    };
    const Row rows[] = {
        {"192.168.1.1", 4, 1, 192},     {"223.255.255.255", 4, 1, 223},
        {"010.1.1.1", 4, 1, 8},         {"0x0A.1.1.1", 4, 1, 10},
        {"127.0.0.1", 4, 0, 127},       {"0.1.2.3", 4, 0, 0},
        {"224.0.0.1", 4, 0, 224},       {"1.2.3.256", 4, 0, 1},
        {"1.2.3.-1", 4, 0, 1},          {"1.2.3", 2, 0, 1},
        {"1.2.3.4.5", 3, 0, 1},         {"1..2.3", 1, 0, 1},
        {"1.2.3.4 ", 3, 0, 1},          {"4294967297.1.1.1", 0, 0, 0},
        {"ALL", 0, 0, 0},               {"", 0, 0, 0},
        // Longer than any address text: refused whole, never cut.
        {"1.2.3.0000000000000000000000004x", 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        int parts[4] = {};
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNetSepIP(r.text, parts), r.parts);
        EXPECT_EQ(YLIBCErrorGetCode(), r.parts == 4 ? 0 : ZELK_ERR_NET_BAD_ADDR);
        // With no part accepted, there is no first value to compare.
        if (r.parts > 0) {
            EXPECT_EQ(parts[0], r.first);
        }
        YLIBCErrorSetCode(0);
        EXPECT_EQ(BlZELKNetIsIPAddr(r.text), r.isAddr);
        EXPECT_EQ(YLIBCErrorGetCode(), r.isAddr ? 0 : ZELK_ERR_NET_BAD_ADDR);
    }
    EXPECT_EQ(BlZELKNetIsIPAddr(nullptr), 0);
}

TEST(DefaultGateway, FromTheRoutingTable)
{
    char gateway[32] = "junk";
    // A missing default route is a success with an empty text, so callers have to look at the text
    // and not only at the result.
    EXPECT_EQ(ZELKNetDefaultGatewayGet(gateway, sizeof gateway), 0);
    EXPECT_STREQ(gateway, "") << "no default route";

    ylib_testing::addEth0(1500);
    runOrFail({"ip", "link", "set", "eth0-peer", "up"});
    // The /24 makes 192.168.1.x directly reachable through eth0. Without it the kernel would
    // refuse the two routes added below, whose gateways lie in that range.
    runOrFail({"ip", "addr", "add", "192.168.1.10/24", "dev", "eth0"});
    runOrFail({"ip", "route", "add", "10.9.0.0/16", "via", "192.168.1.2"});
    EXPECT_EQ(ZELKNetDefaultGatewayGet(gateway, sizeof gateway), 0);
    EXPECT_STREQ(gateway, "") << "a route through a gateway that is not the default";
    runOrFail({"ip", "route", "add", "default", "via", "192.168.1.1"});
    EXPECT_EQ(ZELKNetDefaultGatewayGet(gateway, sizeof gateway), 0);
    EXPECT_STREQ(gateway, "192.168.1.1");
    // Six bytes hold five characters and the terminator, so the address is cut to "192.1". The
    // result is still 0, so the cut is not reported.
    EXPECT_EQ(ZELKNetDefaultGatewayGet(gateway, 6), 0);
    EXPECT_STREQ(gateway, "192.1");
}

TEST_F(Loopback, RefusedPortAnswersAtOnceAndAListenerGetsAZeroByte)
{
    uint16_t port = 0;
    UniqueFd fd = listener("127.0.0.1", 0, 4, &port);
    uint16_t closedPort = 0;
    {
        // Takes a free port and closes it at the end of the block, which leaves a port number on
        // which nothing listens.
        UniqueFd probe = listener("127.0.0.1", 0, 1, &closedPort);
    }
    const auto start = Clock::now();
    EXPECT_EQ(ZELKNetIsConnected("127.0.0.1", closedPort, 20), 0);
    // Far below the limit of 20 seconds given to the call, so a refusal that was waited out would
    // fail here.
    EXPECT_LT(secondsSince(start), 10.0) << "a refusal is not waited for";

    EXPECT_EQ(ZELKNetIsConnected("127.0.0.1", port, 5), 1);
    UniqueFd peer(accept(fd.Get(), nullptr, nullptr));
    ASSERT_TRUE(peer.Valid());
    // Filled with 'x', so the zero found later must have come from the connection. Room for four
    // bytes shows that just one was sent.
    char got[4] = {'x', 'x', 'x', 'x'};
    pollfd p{peer.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(read(peer.Get(), got, sizeof got), 1);
    EXPECT_EQ(got[0], '\0');

    EXPECT_EQ(ZELKNetIsConnected(nullptr, port, 5), 0);
}

TEST_F(Loopback, EveryAddressOfANameIsWaitedForUpToTheLimit)
{
    writeFile("/etc/hosts", "127.0.0.2 slowhost.lan\n127.0.0.3 slowhost.lan\n");
    uint16_t port = 0;
    UniqueFd first = listener("127.0.0.2", 0, 0, &port);
    // The check takes a single port for all addresses of a name, so the second listener must use
    // the number the first one was given.
    UniqueFd second = listener("127.0.0.3", port, 0);
    // Backlog 0 holds one connection; with it queued, new handshakes are
    // dropped and a connect stays in progress.
    UniqueFd a = queuedClient("127.0.0.2", port);
    UniqueFd b = queuedClient("127.0.0.3", port);
    const auto start = Clock::now();
    EXPECT_EQ(ZELKNetIsConnected("slowhost.lan", port, 1), 0);
    const double waited = secondsSince(start);
    // With a limit of one second, a single wait would end after about 1 second and two end after
    // about 2. The bound of 1.5 lies between them.
    EXPECT_GT(waited, 1.5) << "each of the two addresses is waited for";
    EXPECT_LT(waited, 15.0);
}

TEST_F(Loopback, ResolvingNames)
{
    writeFile("/etc/hosts", "127.0.0.2 three.lan\n127.0.0.3 three.lan\n::1 three.lan\n");
    // The resolver orders the addresses by its own rules: compare as sets.
    const std::set<std::pair<std::string, int>> all = {
        {"127.0.0.2", AF_INET}, {"127.0.0.3", AF_INET}, {"::1", AF_INET6}};
    ZELKNETADDR slots[4];
    // With the last argument 1 the result is the full number of addresses, 3, though there is room
    // for one. With 0 it is the number stored, so the same room gives 1.
    EXPECT_EQ(ZELKNetResolveHost("three.lan", slots, 1, 1), 3);
    // Which of the three comes first is up to the resolver, so the test only asks that it is one
    // of them.
    EXPECT_EQ(all.count({slots[0].szAddr, slots[0].family}), 1u) << slots[0].szAddr;
    EXPECT_EQ(ZELKNetResolveHost("three.lan", slots, 1, 0), 1);
    EXPECT_EQ(ZELKNetResolveHost("three.lan", slots, 4, 0), 3);
    std::set<std::pair<std::string, int>> got;
    for (int i = 0; i < 3; ++i)
        got.insert({slots[i].szAddr, slots[i].family});
    EXPECT_EQ(got, all);
    EXPECT_STREQ(slots[3].szAddr, "") << "slots beyond the count are cleared";
    EXPECT_EQ(ZELKNetResolveHost("three.lan", nullptr, 4, 0), 3);
    EXPECT_EQ(ZELKNetResolveHost(nullptr, slots, 4, 0), 0);
}

TEST_F(Loopback, UnknownSingleLabelNamesAskNetBios)
{
    writeFile("/etc/hosts", "127.0.0.1 localhost\n");
    // Of these four lines only the two that carry an address and the name dc1 itself count. The
    // query line and the answer for another name are skipped, which leaves two addresses in the
    // order given.
    ylib_testing::installNmbLookup({"querying dc1 on 127.255.255.255", "127.0.0.1 dc1<00>",
                               "127.0.0.9 other<00>", "127.0.0.5 dc1<20>"});
    ZELKNETADDR slots[4];
    EXPECT_EQ(ZELKNetResolveHost("dc1", slots, 4, 0), 2);
    EXPECT_STREQ(slots[0].szAddr, "127.0.0.1");
    EXPECT_STREQ(slots[1].szAddr, "127.0.0.5");
    EXPECT_EQ(ZELKNetNmbLookup("dc1", slots, 1), 1);
    // One query came from resolving the name and one from the direct look-up. The count is kept to
    // show that the names below add none.
    const size_t asked = ylib_testing::recordedCalls().size();
    EXPECT_EQ(asked, 2u);
    // A name with a dot, one with colons and one that starts with a dash, which a command could
    // take for an option. None of them is passed on to the look-up program.
    for (const char *name : {"dc1.example.lan", "fe80::zz", "-dc1"})
        EXPECT_EQ(ZELKNetResolveHost(name, slots, 4, 0), 0) << name;
    EXPECT_EQ(ZELKNetResolveHost("localhost", slots, 4, 0), 1) << "known to the resolver";
    EXPECT_EQ(ylib_testing::recordedCalls().size(), asked) << "no dotted name goes to NetBIOS";
    for (const auto &call : ylib_testing::recordedCalls())
        EXPECT_EQ(call.args, std::vector<std::string>{"dc1"});

    uint16_t port = 0;
    UniqueFd fd = listener("127.0.0.1", 0, 4, &port);
    // dc1 is not in the hosts file, so the check can reach the listener only through the looked-up
    // address 127.0.0.1.
    EXPECT_EQ(ZELKNetIsConnected("dc1", port, 5), 1) << "through the NetBIOS answer";
}

} // namespace
