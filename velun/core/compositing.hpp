// Whether web views composite their layers on a GPU. WebKit's compositing runs through OpenGL; on a machine with no
// GPU render node that is Mesa's software rasteriser inside the web process, which holds its own textures, tile
// buffers and caches (about 200 MB for a document window) while drawing on the processor all the same. There the
// views paint without compositing instead.
#pragma once
#include <filesystem>
#include <utility>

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

// Where views never composite, nothing in the program draws with OpenGL, yet GDK sets OpenGL up when it opens the
// display (it loads Mesa and its LLVM to choose visuals) and WebKit's DMA-BUF renderer opens an EGL display in the
// application and again in every web process: about 150 ms of a window's start before its page begins to load.
// These settings leave both out.
inline constexpr std::pair<const char*, const char*> kWithoutCompositing[] = {
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
};

// Sets the settings above in this process's environment (the web processes inherit it) when views do not
// composite; a variable the environment already holds keeps its value. Call it before GTK starts and before any
// other thread runs.
void prepare_environment(bool compositing);

}  // namespace velun::compositing
