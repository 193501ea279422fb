/*
 * Finds a layer's config through its row's search; only an answer of exactly 1 counts as found.
 */
#include "storage/internal/vspace_table.h"

extern "C" void *VSpaceOpConfSearch(int type, const VSPACE_CONF_SEARCH_ARG *pArg)
{
    const VSPACE_IMPL *row = VSpaceImplFind(type);
    void *config = nullptr;
    if (row == nullptr || row->confSearch == nullptr || pArg == nullptr ||
        row->confSearch(pArg, &config) != 1)
        return nullptr;
    return config;
}
