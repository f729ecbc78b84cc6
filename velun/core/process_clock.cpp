/*
 * Works out the age of the process by subtracting its start time, taken from /proc/self/stat, from
 * the time since boot. epoch_ms reads the wall clock instead, which can be adjusted, so the two
 * values do not share a starting point.
 */
#include "velun/core/process_clock.hpp"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <string>

namespace velun {

std::optional<std::uint64_t> start_ticks_from_stat(std::string_view line) {
  // The name may itself contain spaces or ')', so the last one is sought: in "7 (a) b) S 1" the
  // fields resume at S.
  auto close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After the name: state is field 3, starttime field 22.
  std::string_view rest = line.substr(close + 1);
  // The pid and the name are already behind, so the first token found becomes field 3.
  int field = 2;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::size_t end = rest.find(' ', i);
    if (end == std::string_view::npos) end = rest.size();
    if (i == end) break;
    if (++field == 22) {
      std::uint64_t ticks = 0;
      auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + end, ticks);
      // The whole token must be a number: "12x" stops before its end and is refused.
      if (ec != std::errc() || p != rest.data() + end) return std::nullopt;
      return ticks;
    }
    i = end;
  }
  return std::nullopt;
}

std::optional<double> process_age_ms() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  auto ticks = start_ticks_from_stat(line);
  long per_second = ::sysconf(_SC_CLK_TCK);
  timespec now{};
  if (!ticks || per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  double boot_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  // At 100 ticks per second, 250 ticks give 2500 ms after boot.
  double start_ms = static_cast<double>(*ticks) * 1000.0 / static_cast<double>(per_second);
  return boot_ms - start_ms;
}

double epoch_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace velun
