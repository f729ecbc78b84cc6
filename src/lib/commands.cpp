#include "src/lib/commands.hpp"

#include "src/commands/auth/login.hpp"
#include "src/commands/auth/oauth.hpp"
#include "src/commands/auth/token_store.hpp"
#include "src/commands/auth/user_info.hpp"
#include "src/commands/backend/commands.hpp"
#include "src/commands/connection/connection.hpp"
#include "src/commands/default_app.hpp"
#include "src/commands/disk/disk_state.hpp"
#include "src/commands/disk/publish.hpp"
#include "src/commands/file_drop/file_drop.hpp"
#include "src/commands/files.hpp"
#include "src/commands/local_proxy/local_proxy.hpp"
#include "src/commands/platform.hpp"
#include "src/commands/print/print.hpp"
#include "src/commands/watcher/watcher.hpp"
#include "src/commands/updater/updater.hpp"
#include "src/commands/window.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/commands.hpp"

namespace ludrin {

// One line per command group, in the order of the groups' folders under src/commands/.
// Add `register_<group>_commands(commands);` here when a group lands.
void register_commands(velun::CommandRegistry& commands) {
  register_user_info_commands(commands);   // save_user_info, get_user_info, clear_user_info
  register_token_commands(commands);       // save/get/clear of the auth and the refresh token
  auth::register_login_commands(commands);  // login
  auth::register_oauth_commands(commands);  // start_oauth_login
  register_backend_commands(commands);     // start_backend, get_backend_port
  register_connection_commands(commands);  // connection, setup flag, update mode
  default_app::register_default_app_commands(commands);  // is_default_pdf_handler, set_as_default_pdf_handler
  register_files_commands(commands);       // get_opened_files, pop_opened_files, clear_opened_files
  disk::register_disk_state_commands(commands);  // file_disk_state
  disk::register_publish_commands(commands);     // publish_processing_file
  local_proxy::register_local_proxy_commands(commands);  // proxy_local_pdf_request
  register_platform_commands(commands);    // get_desktop_os
  register_updater_commands(commands);     // check_for_update, download_and_install_update, restart_app, ...
  register_window_commands(commands);      // open_in_new_window, open_files_in_new_window, pop_window_file_ids
  watcher::register_watcher_commands(commands);  // watch_disk_paths, unwatch_disk_paths
  file_drop::register_file_drop_commands(commands);  // install_drag_capture, resolve_dropped_file_paths
  print::register_print_commands(commands);          // print_pdf_file_native
  register_log_commands(commands);         // get_velun_logs
}

}  // namespace ludrin
