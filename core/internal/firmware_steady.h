// What the installed firmware ships and nothing changes while the system
// runs: the defaults file, the plug-in folders, the helper programs, the
// BIOS's answers. Their readers look at them again on every ask, since a
// firmware can be installed under a running process; a batch that asks
// the same few of them for each of thousands of records (every share of a
// start-up upgrade) holds a FirmwareSteady instead, and while it lives
// each reader keeps the first answer it gave. The answers kept serve that
// scope only: the first ask after it looks again.
#pragma once

namespace ylib {

class FirmwareSteady {
public:
    FirmwareSteady();
    ~FirmwareSteady();
    FirmwareSteady(const FirmwareSteady &) = delete;
    FirmwareSteady &operator=(const FirmwareSteady &) = delete;

    // The scope in force (scopes nested in it count as it), or 0 when none
    // lives: a reader keeps the number with its answer and gives it again
    // while Current() still returns that number.
    static unsigned Current();
};

}  // namespace ylib
