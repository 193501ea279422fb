// Where the database service keeps its data, for the database-move steps.
#pragma once

namespace updt::steps {

// The service id of the database in the service table, its folder on the
// system partition, and the note an earlier firmware left when it saved
// that folder on a volume.
inline constexpr int kPgSqlServiceId = 11;
inline constexpr const char *kPgSqlSystemDir = "/var/database/pgsql";
inline constexpr const char *kPgSqlBkpNote = "/.pgsql_bkp";

}  // namespace updt::steps
