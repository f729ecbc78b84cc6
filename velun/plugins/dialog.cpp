#include "velun/plugins/dialog.hpp"

#include <future>
#include <memory>

namespace velun::plugins {

void DialogPlugin::register_commands(PluginCommands& commands) {
  // {"message": text, "title"?: text, "kind"?: "info"|"warning"|"error", "okLabel"?: text}
  commands.async("message", [](CommandContext& c) -> Reply {
    MessageDialog d;
    d.message = c.arg<std::string>("message");
    d.title = c.optional_arg<std::string>("title").value_or(c.app().info().name);
    d.kind = c.optional_arg<std::string>("kind").value_or("info");
    d.ok_label = c.optional_arg<std::string>("okLabel");
    std::string parent = c.window_label();
    // Answers when the user has closed the box; the box never holds the event loop.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    c.app().run_on_main([&] { c.app().backend().show_message(parent, d, [closed] { closed->set_value(); }); }).get();
    done.get();
    return true;
  });
}

}  // namespace velun::plugins
