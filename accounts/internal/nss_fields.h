// Copying name-service answers into the caller's buffers.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace zelk::user {

// "%s" into a buffer of cb bytes, cut to fit; nothing when not wanted.
inline void CopyField(char *dst, int cb, const char *src)
{
    if (dst != nullptr && cb > 0)
        std::snprintf(dst, static_cast<size_t>(cb), "%s", src == nullptr ? "" : src);
}

// What a look-up reports for a user that is not there: no entry, or one of
// the errors modules answer "no such user" with.
inline bool NotFoundError(int err)
{
    return err == 0 || err == ENOENT || err == ESRCH;
}

// The fixed 4096-byte buffer of the look-ups that do not grow theirs;
// false with 0x0200.
bool FixedNssBuffer(std::vector<char> &buf);

// The result of a fixed-buffer look-up that found nothing: 0 for "no such
// user"; -1 with 0x2A00 for an error (logged as "<what> failed. %m").
int NssMiss(int err, const std::string &what);

// Cannot-change and expiry from the shadow entry by this name (or the
// defaults 0 and 100000 when it has none).
void DeriveShadowValues(const char *szName, int *pblCannotChg, long *pExpire);

}  // namespace zelk::user
