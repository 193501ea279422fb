/*
 * Writes one target record as a section of the target file, named by its tid. The arguments are
 * all checked before the first pair is collected, so a refused record never reaches PutSection.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiConfTargetAdd(const ISCSI_TARGET *pTarget)
{
    namespace iscsi = zelk::iscsi;
    // The null test comes first because the others read through the pointer. Passwords go through
    // SecretWritable instead of the check used for the other texts.
    if (pTarget == nullptr || !iscsi::FieldWritable(pTarget->szName, sizeof pTarget->szName) ||
        !iscsi::FieldWritable(pTarget->szIqn, sizeof pTarget->szIqn) ||
        !iscsi::FieldWritable(pTarget->szUsername, sizeof pTarget->szUsername) ||
        !iscsi::SecretWritable(pTarget->szPassword, sizeof pTarget->szPassword) ||
        !iscsi::FieldWritable(pTarget->szMutualUsername, sizeof pTarget->szMutualUsername) ||
        !iscsi::SecretWritable(pTarget->szMutualPassword, sizeof pTarget->szMutualPassword)) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    // The single auth value becomes two settings: CHAP gives authen yes and mutual no, and mutual
    // authentication gives yes for both.
    const char *authen = "";
    const char *mutual = "";
    switch (pTarget->auth) {
    case ZELK_ISCSI_AUTH_NONE:
        authen = mutual = "no";
        break;
    case ZELK_ISCSI_AUTH_CHAP:
        authen = "yes";
        mutual = "no";
        break;
    case ZELK_ISCSI_AUTH_MUTUAL:
        authen = mutual = "yes";
        break;
    default:
        break;
    }
    iscsi::SectionPairs pairs;
    pairs.Number("tid", pTarget->tid);
    pairs.Text("name", pTarget->szName);
    pairs.Text("iqn", pTarget->szIqn);
    pairs.YesNo("enabled", pTarget->isEnabled != 0);
    pairs.Text("authen", authen);
    // Names and passwords are stored whatever the auth value is, so they are kept even when
    // authentication is off.
    pairs.Text("username", pTarget->szUsername);
    pairs.Text("password", pTarget->szPassword);
    pairs.Text("mutual", mutual);
    pairs.Text("mutual_username", pTarget->szMutualUsername);
    pairs.Text("mutual_password", pTarget->szMutualPassword);
    pairs.YesNo("hdr_chksum", pTarget->hdrChksum != 0);
    pairs.YesNo("data_chksum", pTarget->dataChksum != 0);
    pairs.Number("send_seg_bytes", pTarget->sendSegBytes);
    pairs.Number("recv_seg_bytes", pTarget->recvSegBytes);
    pairs.Number("max_sessions", pTarget->maxSessions);
    pairs.Number("bkp_obj", pTarget->bkpObj != 0 ? 1 : 0);
    return iscsi::PutSection(iscsi::kTargetFile, iscsi::TargetSection(pTarget->tid), pairs);
}
