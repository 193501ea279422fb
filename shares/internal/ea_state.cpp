/*
 * A per-thread flag raised by a scope's constructor and cleared by its destructor; being no
 * counter, it does not nest.
 */
#include "shares/internal/ea_state.h"

namespace zelk::ea {
namespace {

thread_local bool keepResource = false;

} // namespace

bool KeepResource() { return keepResource; }

KeepResourceScope::KeepResourceScope() { keepResource = true; }

KeepResourceScope::~KeepResourceScope() { keepResource = false; }

} // namespace zelk::ea
