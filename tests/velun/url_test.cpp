/*
 * Pins down the URL helpers that other code uses to compare origins, match patterns and decode
 * paths. Parsing comes first, since an origin is built from the parsed scheme, host and port. The
 * allow-list test then compares whole origins, and the last test covers globs, percent decoding
 * and UTF-8 checks.
 */
#include <gtest/gtest.h>

#include "velun/core/url.hpp"

namespace velun {
namespace {

TEST(Url, ParsesSchemeHostPortAndOrigin) {
  struct Case {
    std::string text, scheme, origin;
  };
  // Scheme and host are lowercased, user info is dropped, and a port that is written out stays,
  // even 80 for http. URLs without a host have the origin "null".
  for (const auto& c : std::vector<Case>{
           {"velun://localhost/index.html", "velun", "velun://localhost"},
           {"HTTP://LocalHost:5173/a?b#c", "http", "http://localhost:5173"},
           {"http://user:pw@127.0.0.1:8080/", "http", "http://127.0.0.1:8080"},
           {"http://[::1]:80/", "http", "http://[::1]:80"},
           {"about:blank", "about", "null"},
           {"data:text/plain,hi", "data", "null"},
       }) {
    auto url = parse_url(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->origin(), c.origin) << c.text;
  }
  EXPECT_FALSE(parse_url("no scheme here"));
  // Ports end at 65535, so 99999 makes the whole URL invalid. A missing host, as in the next
  // check, still parses but leaves the host unset.
  EXPECT_FALSE(parse_url("http://host:99999/"));
  EXPECT_FALSE(parse_url("http://")->host);
}

TEST(Url, OriginAllowListIsExact) {
  const std::vector<std::string> allowed = {"velun://localhost"};
  EXPECT_TRUE(origin_allowed("velun://localhost/index.html", allowed));
  EXPECT_TRUE(origin_allowed("velun://LOCALHOST/a/b", allowed));
  // A plain prefix comparison would accept this one, since its text begins with the allowed
  // origin.
  EXPECT_FALSE(origin_allowed("velun://localhost.evil/", allowed));
  EXPECT_FALSE(origin_allowed("http://localhost/", allowed));
  EXPECT_FALSE(origin_allowed("http://localhost:5173/", allowed));
  EXPECT_FALSE(origin_allowed("about:blank", allowed));
  EXPECT_FALSE(origin_allowed("", allowed));
}

TEST(Url, GlobAndPercentDecoding) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_TRUE(glob_match("main-*", "main-2"));
  EXPECT_TRUE(glob_match("main-*", "main-"));
  EXPECT_FALSE(glob_match("main-*", "main"));
  EXPECT_FALSE(glob_match("main", "main-2"));
  EXPECT_TRUE(glob_match("**", "/any/path"));
  EXPECT_EQ(percent_decode("/a%20b/%E2%9C%93"), "/a b/\u2713");
  // Malformed escapes pass through unchanged. A well-formed escape that yields invalid UTF-8, such
  // as %FF below, becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%FFx"), "\xEF\xBF\xBDx");
  EXPECT_TRUE(is_valid_utf8("pl\xC3\xA4in"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
}

}  // namespace
}  // namespace velun
