// The "directory-drop" plugin: a named plugin whose web-view-ready hook does nothing.
#pragma once
#include <memory>

#include "velun/core/app.hpp"

namespace ludrin::directory_drop {

class DirectoryDrop : public velun::Plugin {
 public:
  std::string name() const override { return "directory-drop"; }
  void on_webview_ready(const std::string&) override {}
};

inline std::unique_ptr<velun::Plugin> init() { return std::make_unique<DirectoryDrop>(); }

}  // namespace ludrin::directory_drop
