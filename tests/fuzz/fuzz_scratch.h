// What the fuzz targets that work on files share: a scratch folder made once
// at start and removed with its files when the run ends, each input written
// whole into a file of it, and the seeds put into the corpus folder that
// YLIB_FUZZ_SEEDS names.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "fuzz_check.h"

namespace fuzz {

struct Scratch {
    std::string dir;
    std::vector<std::string> files;  // dir + "/" + each name given
};

// The run's scratch folder, made under base (a folder of root's own where
// a table must count as trusted) as prefix.XXXXXX, with the paths of the
// files the target keeps there. Made once; the files and the folder go
// when the run ends.
inline const Scratch &MakeScratch(const std::string &base, const char *prefix,
                                  std::initializer_list<const char *> names)
{
    static Scratch scratch;
    std::string tmpl = base + "/" + prefix + ".XXXXXX";
    Check(mkdtemp(tmpl.data()) != nullptr, "make the scratch folder");
    scratch.dir = tmpl;
    for (const char *name : names)
        scratch.files.push_back(scratch.dir + "/" + name);
    std::atexit([] {
        for (const std::string &file : scratch.files)
            unlink(file.c_str());
        rmdir(scratch.dir.c_str());
    });
    return scratch;
}

// $TMPDIR, else /tmp.
inline std::string TempBase()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp != nullptr ? tmp : "/tmp";
}

// The input as the whole content of path; the descriptor, open for reading
// and writing, which the caller closes.
inline int WriteInput(const std::string &path, const void *data, std::size_t size)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "open the scratch file");
    Check(write(fd, data, size) == static_cast<ssize_t>(size), "write the input");
    return fd;
}

// The corpus folder to put seeds into, or nullptr when none was asked for.
inline const char *SeedFolder() { return std::getenv("YLIB_FUZZ_SEEDS"); }

// A seed file of the corpus folder (which may lie on another file system
// than the scratch folder: written, never renamed).
inline void SaveSeed(const std::string &dir, const std::string &name, std::string_view bytes)
{
    FILE *out = std::fopen((dir + "/" + name).c_str(), "w");
    Check(out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
              std::fclose(out) == 0,
          "write a seed");
}

// The whole content of a file the target made.
inline std::string ReadWhole(const std::string &path)
{
    FILE *in = std::fopen(path.c_str(), "r");
    Check(in != nullptr, "read a made file");
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        bytes.append(buf, n);
    Check(std::ferror(in) == 0 && std::fclose(in) == 0, "read a made file whole");
    return bytes;
}

}  // namespace fuzz
