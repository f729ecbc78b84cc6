// What has become of a file the web interface got from a path: present, gone, or unavailable
// (its place cannot be reached). `classify_absence` is shared with the disk watcher.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "velun/core/json.hpp"

namespace velun {
class CommandRegistry;
}

namespace ludrin::disk {

// Folders under which removable and network volumes are mounted: a missing path whose
// nearest existing ancestor is one of them lies on a volume that is not mounted.
std::vector<std::string> default_mount_roots();  // /media, /media/<user>, /run/media/<user>, /mnt
// Replaces the mount roots (tests); an empty list restores the defaults.
void set_mount_roots(std::vector<std::string> roots);
std::vector<std::string> mount_roots();

// For a path just found missing: true when the absence counts as "unavailable", false for "gone".
bool classify_absence(const std::string& path);

// "permission", "offline" or "unknown" for a system error of a metadata read.
const char* unavailable_reason(int error);

// The state of `path` as the command answers it, keys in their fixed order.
velun::ordered_json file_disk_state(const std::string& path);

// `file_disk_state` (sync).
void register_disk_state_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::disk
