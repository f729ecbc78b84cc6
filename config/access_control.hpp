// The access table of the framework's own commands: 120 granted keys for the windows "main"
// and "main-*", read-only file-system scopes, the training service as the only fetch target
// and the opener's mail, phone and web links.
#pragma once
#include <string>

#include "velun/core/acl.hpp"

namespace ludrin::config {

velun::acl::Table access_table();

// "https://<training service host>/*": the URL scope of `plugin:http|fetch`.
std::string training_service_fetch_pattern();

}  // namespace ludrin::config
