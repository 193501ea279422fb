// The database service around the database steps.
#pragma once

namespace updt::steps {

// Starts the database service, runs the work, stops the service and logs
// the step's closing line. The work's own result is not looked at. 0; -1
// when the start or the stop failed.
int WithPgSqlService(const char *szStep, int (*work)());

}  // namespace updt::steps
