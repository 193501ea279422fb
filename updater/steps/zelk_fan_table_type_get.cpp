/*
 * Picks the fan table type from the defaults file, first by the dual mode key and then by the
 * family and model inside the unique key. A read error on the dual mode key gives UNKNOWN, and a
 * result of 0 gives NO_DUAL. Once dual mode is on, a unique key that is absent, malformed or not
 * in the tables ends in DUAL_B.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/internal/owned_containers.h"
#include "updater/steps/internal/fan_models.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "ylib_string.h"

namespace {

bool Listed(std::span<const std::string_view> models, const char *model)
{
    return std::find(models.begin(), models.end(), std::string_view(model)) != models.end();
}

}  // namespace

extern "C" int ZELKFanTableTypeGet(void)
{
    char dual[8] = "";
    const int rc = YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "support_fan_adjust_dual_mode",
                                        dual, sizeof dual, 0);
    if (rc < 0) {
        FAN_LOG("Cannot find the key SZK_SUPPORT_DUAL_MODE in the SZF_DEF_ZELKINFO");
        return ZELK_FAN_TABLE_UNKNOWN;
    }
    if (rc == 0) return ZELK_FAN_TABLE_NO_DUAL;
    // Just the exact word "no" means off; any other value, even "No", goes on to the model lookup.
    if (strcmp(dual, "no") == 0) return ZELK_FAN_TABLE_DUAL_OFF;

    char unique[33] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "unique", unique, sizeof unique, 0) <= 0) {
        FAN_LOG("No key named unique in [%s]", YLIB_INFO_DEFAULTS_CONF);
        return ZELK_FAN_TABLE_DUAL_B;
    }
    ylib::SzListPtr tokens(YLIBCSzListAlloc(1024));
    if (!tokens) {
        FAN_LOG("pTokList alloc fail");
        return ZELK_FAN_TABLE_DUAL_B;
    }
    // The tokenizer can replace the list through the pointer's address, so ownership is given up
    // before the call and taken back after it, on failure too.
    PYLIBSZLIST raw = tokens.release();
    const int n = YLIBCStrTok(unique, "_", &raw);
    tokens.reset(raw);
    // Three parts are required before items 0 to 2 are used: "zelkoran_88f6281_x" gives the family
    // "88f6281" and the model "x".
    if (n < 0 || tokens->nItem != 3) {
        FAN_LOG("Cannot get the correct unique");
        return ZELK_FAN_TABLE_DUAL_B;
    }
    if (strcmp(YLIBCSzListGet(tokens.get(), 0), "zelkoran") != 0) {
        FAN_LOG("Not correct unique key");
        return ZELK_FAN_TABLE_DUAL_B;
    }
    // The view and the model pointer refer to strings held by the token list, so tokens must
    // outlive both.
    const std::string_view family = YLIBCSzListGet(tokens.get(), 1);
    const char *model = YLIBCSzListGet(tokens.get(), 2);
    // These two families get DUAL_A whatever the model; the two below get it only for models in
    // their own list.
    if (family == "powerpc" || family == "ppc824x") return ZELK_FAN_TABLE_DUAL_A;
    if (family == "88f6281")
        return Listed(updt::fan::k88f6281Models, model) ? ZELK_FAN_TABLE_DUAL_A
                                                         : ZELK_FAN_TABLE_DUAL_B;
    if (family == "ppc853x")
        return Listed(updt::fan::kPpc853xModels, model) ? ZELK_FAN_TABLE_DUAL_A
                                                         : ZELK_FAN_TABLE_DUAL_B;
    return ZELK_FAN_TABLE_DUAL_B;
}
