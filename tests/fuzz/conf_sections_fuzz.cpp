// Differential fuzz target of the one-pass section reader and writer: any
// bytes as a configuration file, read and written once by the one pass (or
// by the loop where the one pass declines the file) and once by the loop of
// single-section reads and writes; both must read the same pairs and leave
// the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "testing/support/compare/conf_sections_compare.h"

namespace {

std::string gLoop;
std::string gOnePass;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const fuzz::Scratch &scratch =
        fuzz::MakeScratch("/tmp", "sections_fuzz", {"loop.conf", "one_pass.conf"});
    gLoop = scratch.files[0];
    gOnePass = scratch.files[1];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto got = ylib_testing::compareWithLoop(text, gLoop, gOnePass);
    if (!got.mismatch.empty()) {
        std::fprintf(stderr, "%s\n", got.mismatch.c_str());
        Check(false, "the one pass and the section loop differ");
    }
    return 0;
}
