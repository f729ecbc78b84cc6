// How inotify's raw events become the watcher's notifications.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "src/commands/watcher/watch_service.hpp"

namespace ludrin::watcher {

// The inotify events the service asks for on every folder.
std::uint32_t inotify_watch_mask();

// The kind of one raw event (its mask); none for events that carry no change (IN_IGNORED).
// IN_Q_OVERFLOW comes back as a rescan.
std::optional<WatchEvent> classify_inotify_mask(std::uint32_t mask);

// One burst of raw events (read together after a short settling pause) as notifications:
// one per kind of change, in order of first appearance, each path listed once. Data and
// metadata changes share one modify notification, renames keep their own (the folder check
// needs it), removals of files and folders share one remove notification. Writes to a file
// created in the same burst are part of its creation. A rescan swallows the whole burst.
std::vector<WatchEvent> coalesce_events(const std::vector<WatchEvent>& burst);

}  // namespace ludrin::watcher
