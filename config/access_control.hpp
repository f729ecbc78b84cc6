// The access table of the framework's own commands: 120 granted keys for the windows "main"
// and "main-*", read-only file-system scopes, the training service as the only fetch target
// and the opener's mail, phone and web links.
#pragma once
#include <string>
#include <string_view>

#include "velun/core/acl.hpp"

namespace ludrin::config {

// The table of this build: fetch may reach the build's training-service origin only.
velun::acl::Table access_table();
velun::acl::Table access_table(std::string_view training_service_origin);

// "<training service origin>/*": the URL scope of `plugin:http|fetch`.
std::string training_service_fetch_pattern(std::string_view training_service_origin);

}  // namespace ludrin::config
