// The built-in application configuration: identity, package information, plugin settings
// and the context handed to the framework. Nothing is read from disk at run time.
#pragma once
#include <string>

#include "config/identity.hpp"
#include "velun/core/app.hpp"

namespace ludrin::config {

velun::AppInfo package_info();

// "https://<update host>/downloads/ludrin-paper/latest.json"; the host and the public key
// are deployment settings of the build (LUDRIN_UPDATE_HOST, LUDRIN_UPDATER_PUBKEY).
std::string updater_endpoint();
std::string updater_pubkey();

// plugin name -> settings: "deep-link", "fs", "shell", "updater".
velun::json plugin_settings();

// The gate every "plugin:" command passes (config/access_control.cpp).
velun::AccessCheck access_control();

// Origins whose pages may use the command channel.
std::vector<std::string> allowed_origins();

// Everything together; built once at start-up.
velun::Context build_context();

}  // namespace ludrin::config
