// Single-instance plugin: one running instance per user. The first instance listens on a
// Unix-domain socket in the user's runtime folder; a later launch hands its arguments and its
// working folder to it and ends. Only peers of the same user are heard.
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velun/core/app.hpp"

namespace velun::plugins {

struct LaunchRequest {
  std::vector<std::string> args;  // program path first
  std::string cwd;                // the launch's working folder
};

// "$XDG_RUNTIME_DIR/<identifier>/instance.sock"; without a runtime folder
// "/tmp/<identifier>-<uid>/instance.sock".
std::filesystem::path default_instance_socket(const std::string& identifier);

// Hands `request` to the instance listening at `socket`. True once it has acknowledged it.
bool send_to_running_instance(const std::filesystem::path& socket, const LaunchRequest& request);

// Listens at `socket` on a thread of its own; every request of a same-user peer reaches
// `on_request` on that thread. Takes over a socket file that nobody answers on.
class InstanceListener {
 public:
  InstanceListener() = default;
  ~InstanceListener() { stop(); }
  // Answers an error text when the socket cannot be set up.
  std::optional<std::string> start(const std::filesystem::path& socket, std::function<void(LaunchRequest)> on_request);
  void stop();

 private:
  void serve();
  std::filesystem::path path_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::function<void(LaunchRequest)> on_request_;
};

class SingleInstancePlugin : public Plugin {
 public:
  // Main thread: the callback of a second launch.
  using Callback = std::function<void(AppHandle&, const std::vector<std::string>& args, const std::string& cwd)>;
  // What a second launch does once its request is handed over (default: end the process, status 0).
  using Handover = std::function<void()>;

  // `before_listening` (tests) runs after no running instance answered, before this one listens.
  SingleInstancePlugin(std::filesystem::path socket, LaunchRequest own_launch, Callback callback,
                       Handover handed_over = {}, std::function<void()> before_listening = {});
  std::string name() const override { return "single-instance"; }
  // A second launch hands over and ends here, before any window exists.
  void initialize(AppHandle& app, const json& settings) override;

 private:
  std::filesystem::path socket_;
  LaunchRequest own_;
  Callback callback_;
  Handover handed_over_;
  std::function<void()> before_listening_;
  InstanceListener listener_;
};

}  // namespace velun::plugins
