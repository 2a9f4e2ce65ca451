#pragma once

#include "settings_app/privileged/AuthorizationHelperProtocol.h"

#include <string>
#include <vector>

// The root helper's runs on a machine that answers the system's requests
// (the Linux host): each allowed run is recognised and carried out by the
// machine, never by the old OS's tool of that name.
namespace HelperOnHost {
AuthorizationHelperProtocol::Response run(const std::vector<std::string>& words);
}
