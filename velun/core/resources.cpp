/*
 * Picks the resource folder by walking a short ordered list of candidates and taking the first
 * that passes an ownership and permission check. Each rejected candidate goes into the error text.
 */
#include "velun/core/resources.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace velun {
namespace fs = std::filesystem;

std::vector<fs::path> resource_dir_candidates(const fs::path& exe, const fs::path& installed) {
  // For /opt/app/bin/tool this gives /opt/app/bin/resources and then /opt/app/resources; an empty
  // `installed` adds no third entry.
  const fs::path dir = exe.parent_path();
  std::vector<fs::path> out = {dir / "resources", dir.parent_path() / "resources"};
  if (!installed.empty()) out.push_back(installed);
  return out;
}

std::optional<std::string> untrusted_folder(const fs::path& folder) {
  struct stat st{};
  // stat follows symbolic links, so the owner and mode tested below are the target's.
  // resource_dir_for compares against this exact text.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return "owned by another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by other users";
  return std::nullopt;
}

ResourceDirLookup resource_dir_for(const fs::path& exe, const fs::path& installed) {
  std::string tried;
  for (const auto& candidate : resource_dir_candidates(exe, installed)) {
    auto why = untrusted_folder(candidate);
    if (!why) return {candidate, {}};
    tried += (tried.empty() ? "" : ", ") + candidate.string();
    if (*why != "not a folder") tried += " (" + *why + ")";
  }
  return {{}, "no resource folder (tried " + tried + ")"};
}

ResourceDirLookup resource_dir(const fs::path& installed) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // An unreadable link ends the lookup here, before a candidate is tried.
  if (ec) return {{}, "cannot find the running executable: " + ec.message()};
  return resource_dir_for(exe, installed);
}

}  // namespace velun
