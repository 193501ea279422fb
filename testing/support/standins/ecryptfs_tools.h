// Stand-ins for the eCryptfs programs of the appliance, which this machine
// lacks: the three pass-phrase tools keep a wrapped pass phrase in a file of
// 32 bytes (up to 15 bytes of pass phrase) or 64 (longer, the hashed form)
// that only the same wrapping pass phrase opens; "mount.ecryptfs" binds the
// lower folder on the share path and records its options and where its pass
// phrase came from; "keyctl" only records. Pass phrases are never recorded.
#pragma once

#include <string>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

struct Tools {
    StandinProgram wrap, unwrap, rewrap, mount, keyctl, umount;
};
// Installs all of them at their literal paths, with "/bin/umount" taking
// "-fk" and undoing a bind that the mount stand-in made.
Tools installEcryptfsTools();

// One mount the stand-in made: the share path, its option text, the
// descriptor named in the options and the one it read the pass phrase from,
// and a digest of that pass phrase (never the text).
struct MountRecord {
    std::string lower, share, options;
    std::string passFd, readFrom, passDigest;
};
std::vector<MountRecord> mounts();
// The digest the records use, for a test to compare with.
std::string passDigest(const std::string &passphrase);

// From now on the mount stand-in exits 1 without mounting.
void failMount();
// From now on the wrap tool exits 1 without writing ("exit"), or writes a
// file of 10 bytes and exits 0 ("short").
void failWrap(const std::string &how);

// A key file as the wrap tool makes it, for fixtures.
void writeKeyFile(const std::string &path, const std::string &content, const std::string &wrap);
// What a key file holds when opened with that wrapping pass phrase;
// "<wrong>" when it does not open.
std::string unwrapKeyFile(const std::string &path, const std::string &wrap);

// The C library's MD5 crypt() of a key with the "$1$<salt>" salt.
std::string md5Crypt(const std::string &key, const std::string &salt);

}  // namespace ylib_testing
