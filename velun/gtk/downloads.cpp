/*
 * Routes each download of a web context to a destination and logs how it ends. download_started
 * attaches a DownloadState to the download and connects the handlers that share it.
 * decide_destination then either starts the download at once in the test folder or shows a save
 * dialog, whose response starts or cancels it. The failed handler marks the state, so that
 * finished, which WebKit also emits after a failure, does not log a success.
 */
#include "velun/gtk/downloads.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "velun/core/downloads.hpp"
#include "velun/core/log.hpp"

namespace velun::gtk {
namespace {

constexpr const char* kTarget = "velun::downloads";
constexpr const char* kStateKey = "velun-download";

// What a download carries from its start to its end.
struct DownloadState {
  std::optional<std::filesystem::path> test_folder;  // set: save there without asking
  std::string name;                                  // the file name, for the log
  // Set by the failed handler and read by finished, which WebKit emits second.
  bool failed = false;
};

DownloadState* state_of(WebKitDownload* download) {
  // Gives null for a download without attached state. The handlers use the result unchecked, so
  // the state must be attached before they are connected.
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

std::string base_name(const std::filesystem::path& path) { return path.filename().string(); }

void start(WebKitDownload* download, const std::filesystem::path& destination, bool overwrite) {
  // GLib returns null when the path cannot become a URI, for example because it is not absolute.
  // The string belongs to this function and is released with g_free.
  gchar* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  if (!uri) {
    log::error(kTarget, "download failed: " + base_name(destination) + ": the destination has no file URI");
    webkit_download_cancel(download);
    return;
  }
  // Replaces the suggested name with the one really used, since the user may have typed another in
  // the dialog.
  state_of(download)->name = base_name(destination);
  log::info(kTarget, "download started: " + base_name(destination));
  // The dialog has asked before replacing a file; the test folder belongs to the test.
  webkit_download_set_allow_overwrite(download, overwrite);
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

void dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* download = WEBKIT_DOWNLOAD(data);
  // The file name can be null even after an accept, when the choice has no local path; that case
  // is cancelled like a dismissed dialog.
  gchar* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (file) {
    start(download, file, true);
    g_free(file);
  } else {
    webkit_download_cancel(download);  // logged by the failure handler as cancelled
  }
  // Drops the reference from gtk_file_chooser_native_new; no parent window owns a native dialog.
  g_object_unref(dialog);
  // Balances the g_object_ref made when the response signal was connected, which kept the download
  // alive while the dialog was open.
  g_object_unref(download);
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  auto* state = state_of(download);
  const std::string suggested_name = suggested ? suggested : "";
  if (state->test_folder) {
    start(download, downloads::destination_in(*state->test_folder, suggested_name), true);
    // TRUE tells WebKit that the destination is being handled here, so its default handling does
    // not run.
    return TRUE;
  }
  const std::string name = downloads::safe_file_name(suggested_name);
  // Stored before the dialog opens, so that a cancelled dialog is still logged with a name.
  state->name = name;
  GtkWindow* parent = nullptr;
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    // GTK returns the topmost ancestor even when the view is in no window, hence the checks before
    // the cast. Without a window or a view the dialog simply has no parent.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (top && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
  }
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Null when the user has no downloads directory configured; start_folder then receives nullopt
  // along with the home directory. GLib owns the string.
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  auto folder = downloads::start_folder(special ? std::optional<std::filesystem::path>(special) : std::nullopt,
                                        g_get_home_dir());
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The download waits (WebKit 2.40 and later) until it has a destination or is cancelled.
  g_signal_connect(dialog, "response", G_CALLBACK(dialog_response), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

void failed(WebKitDownload* download, GError* error, gpointer) {
  auto* state = state_of(download);
  state->failed = true;
  // The name is still empty if the download fails before a destination was considered.
  const std::string name = state->name.empty() ? "(unnamed)" : state->name;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    log::info(kTarget, "download cancelled: " + name);
  else
    log::warn(kTarget, "download failed: " + name + ": " + (error && error->message ? error->message : "unknown error"));
}

void finished(WebKitDownload* download, gpointer) {
  auto* state = state_of(download);
  if (!state->failed) log::info(kTarget, "download finished: " + state->name);
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  const bool automation = GPOINTER_TO_INT(data) != 0;
  auto* state = new DownloadState;
  const char* folder = std::getenv(downloads::kTestFolderVariable);
  // Evaluated for each download, so a changed environment variable applies to the next one.
  state->test_folder = downloads::test_folder(automation, folder);
  if (automation && folder && *folder && !state->test_folder)
    log::warn(kTarget, std::string(downloads::kTestFolderVariable) + " is not an absolute path; asking instead");
  // The download owns the state from here on: the destroy function deletes it when the download is
  // finalized or the key is replaced.
  g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, bool automation) {
  // The flag travels inside the pointer value itself, so there is no user data to allocate or
  // free.
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), GINT_TO_POINTER(automation ? 1 : 0));
}

}  // namespace velun::gtk
