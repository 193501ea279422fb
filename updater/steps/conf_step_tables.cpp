// The two tables of configuration migration steps. Until the steps
// themselves are in this build, each table holds only the row that ends it,
// so a configuration upgrade runs nothing and succeeds.
#include "updt_confstep.h"

extern "C" const UPDTCONFSTEP gConfStepTableA[] = {
    {0, nullptr, UPDT_EVENT_ALL},
};

extern "C" const UPDTCONFSTEP gConfStepTableB[] = {
    {0, nullptr, UPDT_EVENT_ALL},
};
