/*
 * Builds an in-memory view of the iSCSI configuration from the targets, LUNs and mappings that the
 * filter's flags ask for. The lists are emptied, the filter is checked, the loads run in turn, and
 * then the mappings are linked to the loaded records by id. Pruning to mapped records comes last
 * because it reads those links. On success the caller owns the records and gives them back through
 * ZELKIscsiConfFree.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

namespace {

// Every field a set flag uses is there: a name criterion without its text,
// or a count without its array, is a bad filter.
bool IscsiFilterUsable(const ISCSI_CONF_FILTER &f)
{
    // A pointer matters only when its flag is set; an unused criterion may be null.
    const auto has = [&](uint32_t flag, const void *field) {
        return !(f.flags & flag) || field != nullptr;
    };
    // An empty id array may be null, but a negative count is refused.
    const auto arrayUsable = [](const int32_t *ids, int32_t count) {
        return count >= 0 && (count == 0 || ids != nullptr);
    };
    return has(ZELK_ISCSI_FILTER_ROOTPATH, f.szRootPath) &&
           has(ZELK_ISCSI_FILTER_TARGET_NAME, f.szTargetName) &&
           has(ZELK_ISCSI_FILTER_LUN_NAME, f.szLunName) && has(ZELK_ISCSI_FILTER_IQN, f.szIqn) &&
           (!(f.flags & ZELK_ISCSI_FILTER_TIDS) || arrayUsable(f.pTids, f.tidCount)) &&
           (!(f.flags & ZELK_ISCSI_FILTER_LIDS) || arrayUsable(f.pLids, f.lidCount));
}

// Each mapping points at the first target of its tid and the first LUN of
// its lid, or at nothing.
void IscsiLinkMappings(ISCSI_CONF &conf)
{
    namespace iscsi = zelk::iscsi;
    // Both pointers are cleared first, because the null tests below are what make the first match
    // win.
    iscsi::ForEachRecord<ISCSI_MAPPING>(conf.mappingList, [&](ISCSI_MAPPING *m) {
        m->pTarget = nullptr;
        m->pLun = nullptr;
        iscsi::ForEachRecord<ISCSI_TARGET>(conf.targetList, [&](ISCSI_TARGET *t) {
            if (m->pTarget == nullptr && t->tid == m->tid)
                m->pTarget = t;
        });
        iscsi::ForEachRecord<ISCSI_LUN>(conf.lunList, [&](ISCSI_LUN *l) {
            if (m->pLun == nullptr && l->lid == m->lid)
                m->pLun = l;
        });
    });
}

// Keeps the LUNs and targets that some mapping points at, then the mappings
// that point at both.
void IscsiKeepMapped(ISCSI_CONF &conf)
{
    namespace iscsi = zelk::iscsi;
    // The member argument picks the link to compare, pLun or pTarget, so one search serves both
    // record types.
    const auto pointedAt = [&](auto *record, auto member) {
        bool found = false;
        iscsi::ForEachRecord<ISCSI_MAPPING>(conf.mappingList, [&](ISCSI_MAPPING *m) {
            found = found || m->*member == record;
        });
        return found;
    };
    // The LUN and target passes must come before the mapping pass, since they look for their users
    // in the full mapping list. With a mapping of tid 1 and lid 5 but no target 1, LUN 5 stays and
    // the mapping then goes.
    iscsi::ForEachRecord<ISCSI_LUN>(conf.lunList, [&](ISCSI_LUN *l) {
        if (!pointedAt(l, &ISCSI_MAPPING::pLun)) {
            iscsi::FreeRecord(l);
            --conf.lunCount;
        }
    });
    iscsi::ForEachRecord<ISCSI_TARGET>(conf.targetList, [&](ISCSI_TARGET *t) {
        if (!pointedAt(t, &ISCSI_MAPPING::pTarget)) {
            iscsi::FreeRecord(t);
            --conf.targetCount;
        }
    });
    iscsi::ForEachRecord<ISCSI_MAPPING>(conf.mappingList, [&](ISCSI_MAPPING *m) {
        if (m->pLun == nullptr || m->pTarget == nullptr) {
            iscsi::FreeRecord(m);
            --conf.mappingCount;
        }
    });
}

}  // namespace

extern "C" int ZELKIscsiConfGet(const ISCSI_CONF_FILTER *pFilter, ISCSI_CONF *pConf)
{
    namespace iscsi = zelk::iscsi;
    // Done before the filter is judged, so a refused call also leaves empty lists. A conf that
    // still holds records must be freed beforehand, as its list heads are overwritten here.
    if (pConf != nullptr) {
        pConf->lunCount = pConf->targetCount = pConf->mappingCount = 0;
        iscsi::ListInit(pConf->lunList);
        iscsi::ListInit(pConf->targetList);
        iscsi::ListInit(pConf->mappingList);
    }
    if (pFilter == nullptr || pConf == nullptr || !IscsiFilterUsable(*pFilter)) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    const ISCSI_CONF_FILTER &f = *pFilter;
    // The first failed load switches off the later ones, and a single exit below frees whatever
    // was already loaded.
    bool loaded = true;
    if ((f.flags & ZELK_ISCSI_LOAD_TARGET) && iscsi::LoadTargets(f, *pConf) < 0) {
        YLOG_ERR("Failed to load target configuration");
        loaded = false;
    }
    if (loaded && (f.flags & ZELK_ISCSI_LOAD_LUN) && iscsi::LoadLuns(f, *pConf) < 0) {
        YLOG_ERR("Failed to load lun configuration");
        loaded = false;
    }
    if (loaded && (f.flags & ZELK_ISCSI_LOAD_MAPPING) && iscsi::LoadMappings(f, *pConf) < 0) {
        YLOG_ERR("Failed to load mapping configuration");
        loaded = false;
    }
    if (!loaded) {
        ZELKIscsiConfFree(pConf);
        return -1;
    }
    // A kind that was not loaded leaves its pointers null, so with ZELK_ISCSI_MAPPED_ONLY the
    // mappings are then all dropped.
    IscsiLinkMappings(*pConf);
    if (f.flags & ZELK_ISCSI_MAPPED_ONLY)
        IscsiKeepMapped(*pConf);
    return 0;
}
