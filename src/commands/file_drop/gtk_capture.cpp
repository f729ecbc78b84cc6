/*
 * Watches GTK's drag signals through two process-wide emission hooks and passes what they see to
 * one DropRecorder. The hooks fire for every widget, so they act only on views that
 * install_gtk_capture has marked. The address of the GdkDragContext serves as the drag's identity,
 * which lets the recorder pair a URI list with its drop in either order.
 */
#include "src/commands/file_drop/gtk_capture.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>

#include "src/commands/file_drop/file_drop.hpp"

namespace ludrin::file_drop {
namespace {

constexpr const char* kCapturedMark = "ludrin-drag-capture";

DropRecorder& recorder() {
  static DropRecorder r;  // main thread only, like the signals that feed it
  return r;
}

bool captured(const GValue* params) {
  GObject* instance = static_cast<GObject*>(g_value_peek_pointer(&params[0]));
  return instance && g_object_get_data(instance, kCapturedMark) != nullptr;
}

// Atoms are interned, so equal names give the same atom and a plain comparison is enough.
GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

// Emission hooks observe every emission before the handlers run and change nothing about it:
// the view's own handlers (and WebKit's) see the drag exactly as they would without them.
gboolean on_drag_data_received(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  // params[0] is the widget, followed by the context, x, y and the selection data, hence index 4
  // and at least five values. Returning TRUE keeps the hook installed; FALSE would remove it for
  // good.
  if (count < 5 || !captured(params)) return TRUE;
  auto* context = static_cast<GdkDragContext*>(g_value_get_object(&params[1]));
  auto* selection = static_cast<GtkSelectionData*>(g_value_get_boxed(&params[4]));
  if (!selection) return TRUE;
  const guchar* raw = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  // GTK reports a negative length when the transfer failed, which must not become a huge size_t.
  // The view borrows the selection's bytes and holds only during this call.
  std::string_view data = raw && length > 0 ? std::string_view(reinterpret_cast<const char*>(raw),
                                                               static_cast<std::size_t>(length))
                                            : std::string_view();
  recorder().data_received(reinterpret_cast<std::uintptr_t>(context),
                           gtk_selection_data_get_target(selection) == uri_list_atom(), data);
  return TRUE;
}

gboolean on_drag_drop(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count < 2 || !captured(params)) return TRUE;
  auto* context = static_cast<GdkDragContext*>(g_value_get_object(&params[1]));
  recorder().dropped(reinterpret_cast<std::uintptr_t>(context), context && offers_uri_list(context));
  return TRUE;
}

}  // namespace

void install_gtk_capture(void* native_webview) {
  if (!native_webview || !GTK_IS_WIDGET(native_webview)) return;
  GObject* view = G_OBJECT(native_webview);
  if (g_object_get_data(view, kCapturedMark)) return;
  // The static initialiser runs once, so further views do not add hooks that would report each
  // event twice. `view` is already a live widget here, so the GtkWidget class is loaded and the
  // signal lookups can succeed.
  static const bool hooked = [] {
    g_signal_add_emission_hook(g_signal_lookup("drag-data-received", GTK_TYPE_WIDGET), 0, on_drag_data_received,
                               nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, on_drag_drop, nullptr, nullptr);
    return true;
  }();
  (void)hooked;
  // The value 1 has no meaning of its own, as `captured` tests only for non-null.
  g_object_set_data(view, kCapturedMark, GINT_TO_POINTER(1));
}

}  // namespace ludrin::file_drop
