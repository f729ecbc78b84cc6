// proxy_local_pdf_request: one HTTP request, carried in a binary frame, relayed to a server on
// this machine's loopback interface; the answer comes back as a binary frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velun/core/app.hpp"

namespace ludrin::local_proxy {

// Bodies larger than this are refused on the way in and cut off on the way back.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{512} << 20;
// Room for the request head within the frame limit the transport applies.
inline constexpr std::size_t kMaxHeadBytes = std::size_t{1} << 20;

struct RequestFrame {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Frame: 4-byte big-endian head length, the JSON head, the body. An error message otherwise.
std::variant<RequestFrame, std::string> parse_request_frame(const velun::Bytes& frame);

struct ResponseHead {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
};
// The reply frame: head length, the compact JSON head, the body.
velun::Bytes build_reply_frame(const ResponseHead& head, const std::string& body);

// The relay itself, for a parsed frame.
velun::Reply relay(const RequestFrame& frame);

void register_local_proxy_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::local_proxy
