// What another local user can leave at a path in a shared folder before a
// process of this system comes to use it. Planting runs as "nobody" (setpriv)
// inside the throw-away root; the checks afterwards say whether the system
// followed or trusted any of it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ylib_testing {

enum class Plant {
    LinkToRootFile,  // a link to a root-only file (mode 0600, known content)
    Fifo,            // a FIFO nobody writes
    OthersFile,      // a regular file of nobody's, mode 0666, with content
    OthersFolder,    // a folder of nobody's, mode 0777, holding a file
};

inline constexpr Plant kAllPlants[] = {Plant::LinkToRootFile, Plant::Fifo, Plant::OthersFile,
                                       Plant::OthersFolder};

const char *plantName(Plant kind);

// A test case's name for a row crossed with a plant: the row's name and the
// plant's name in letters and digits only, as gtest wants them.
std::string plantCaseName(std::string rowName, Plant kind);

struct Planted {
    std::string path;
    Plant kind;
    std::string rootFile;  // the link's target (LinkToRootFile)
    std::string content;   // what the planted file (or the link's target) holds
};

// Plants kind at path as nobody:nogroup; missing parent folders are made by
// nobody too (so they are planted folders themselves). Throws FixtureError
// when nobody cannot plant there.
Planted plantAsOtherUser(const std::string &path, Plant kind);

// Runs a shell command line as nobody:nogroup; its exit status.
int runAsOtherUser(const std::string &command);

// What the system left: empty when it followed and trusted nothing (the
// link's target unchanged in content and mode, and whatever is at the path
// now either gone, left as planted, or a file or folder of root's that
// others cannot write), else a sentence saying what went wrong.
// With sideData, a side file or folder of root's that keeps the 0777 its
// format names (the index folder, queue and database) counts as root's too.
std::string followedOrTrusted(const Planted &planted, bool sideData = false);

// Makes this process (a forked child) nobody:nogroup for good; false when
// it could not.
bool becomeOtherUser();

// The uid and gid of nobody in the root.
uid_t otherUid();
gid_t otherGid();

}  // namespace ylib_testing
