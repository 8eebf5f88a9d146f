#pragma once

#include "app/app.h"
#include "bridge/dispatcher.h"

namespace fixdesk::bridge {

// The table of every bound operation of the app. The app outlives the table.
Dispatcher operationsOf(app::App& app);

}  // namespace fixdesk::bridge
