// Drag-path capture on WebKitGTK: the drag signals of captured web views feed the process-wide
// drop recorder, and WebKit goes on handling every drop exactly as before.
#pragma once

namespace ludrin::file_drop {

// Main thread. Marks one web view (a WebKitWebView*) as captured; the first call also hooks the
// drag signals. Null, or a view already captured: nothing happens.
void install_gtk_capture(void* native_webview);

}  // namespace ludrin::file_drop
