#pragma once

#include "app/app.h"

namespace fixdesk::app {

// The steps of NewApp that set the collaborators of one area; each fills only its own fields.
void wireSessionOps(App& a);
void wireLogOps(App& a);
void wireRemoteSupportOps(App& a);
void wireNetConfigOps(App& a);

}  // namespace fixdesk::app
