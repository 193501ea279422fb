// The share benchmarks' starting point: a Samba configuration of many
// shares, "share0" on, each on /volume1 with a comment and one writer.
#pragma once

#include <string>

namespace bench_shares {

inline std::string ManySharesConf(int count)
{
    std::string conf = "[global]\n\tworkgroup=WORKGROUP\n";
    for (int i = 0; i < count; ++i)
        conf += "[share" + std::to_string(i) + "]\n\tpath=/volume1/share" + std::to_string(i) +
                "\n\tcomment=Share number " + std::to_string(i) + "\n\twrite list=alice\n";
    return conf;
}

}  // namespace bench_shares
