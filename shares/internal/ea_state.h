// The one piece of state of the side-data removals: whether the resource
// side file is kept, for the duration of a ZELKEARemoveKeepResource call.
// Per thread, so a removal on another thread is never told to keep it.
#pragma once

namespace zelk::ea {

bool KeepResource();

class KeepResourceScope {
public:
    KeepResourceScope();
    ~KeepResourceScope();
    KeepResourceScope(const KeepResourceScope &) = delete;
    KeepResourceScope &operator=(const KeepResourceScope &) = delete;
};

} // namespace zelk::ea
