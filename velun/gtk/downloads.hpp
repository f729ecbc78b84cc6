// Downloads of the shared web context: every download a page starts asks the user where it goes
// (a save dialog over the window of the page, opening in the downloads folder); cancelling the
// dialog cancels the download. Start, end and failure are logged with the file name.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace velun::gtk {

// Call once on the main thread. `automation` (test builds only) lets the test folder variable
// (downloads::kTestFolderVariable) replace the dialog.
void handle_downloads(WebKitWebContext* context, bool automation);

}  // namespace velun::gtk
