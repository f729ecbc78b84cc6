// Whether web views composite their layers on a GPU. WebKit's compositing runs through OpenGL; on a machine with no
// GPU render node that is Mesa's software rasteriser inside the web process, which holds its own textures, tile
// buffers and caches (about 200 MB for a document window) while drawing on the processor all the same. There the
// views paint without compositing instead.
#pragma once
#include <filesystem>

namespace velun::compositing {

// True when `dri` (the kernel's DRM device folder) holds a render node ("renderD<n>"), the device a GPU driver
// renders through; false when the folder is missing, unreadable or holds display nodes only.
bool gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

// The variable that overrides the choice: "on" composites whatever the machine has, "off" never does. WebKit's
// driver answers no screenshot of a view painted without compositing, so tests that take screenshots set "on".
inline constexpr const char* kVariable = "VELUN_COMPOSITING";

// Whether views composite: the variable's "on" or "off" when it holds one of them, else whether there is a render
// node (`render_node` is asked only then).
bool enabled(const char* setting, bool (*render_node)() = [] { return gpu_render_node(); });

}  // namespace velun::compositing
