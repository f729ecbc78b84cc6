#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <thread>

#include "velun/assets/assets.hpp"
#include "velun/plugins/process.hpp"
#include "velun/plugins/shell.hpp"

namespace velun {
namespace {

std::string compress(const std::string& s) {
  std::string out(BrotliEncoderMaxCompressedSize(s.size()) + 64, '\0');
  std::size_t n = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(), reinterpret_cast<const uint8_t*>(s.data()), &n,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

TEST(Assets, LookupOrderFallbacksAndMimeTypes) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"/a b.txt", "spaced"}, {"/assets/app.js", "export{}"}, {"/assets/engine.wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/index.html", "<html>index</html>"}, {"/merge.html", "<html>merge</html>"}, {"/settings/index.html", "settings"}};
  std::string blob;
  std::vector<std::string> keys;
  std::vector<assets::Entry> entries;
  keys.reserve(files.size());
  for (const auto& [key, content] : files) {
    auto c = compress(content);
    keys.push_back(key);
    entries.push_back({keys.back(), blob.size(), c.size()});
    blob += c;
  }
  assets::Table table{entries.data(), entries.size(), reinterpret_cast<const uint8_t*>(blob.data())};
  struct Case {
    std::string path, key, mime;
  };
  for (const auto& c : std::vector<Case>{
           {"/", "/index.html", "text/html"},
           {"", "/index.html", "text/html"},
           {"/index.html", "/index.html", "text/html"},
           {"/merge", "/merge.html", "text/html"},
           {"/merge/", "/merge.html", "text/html"},
           {"/settings", "/settings/index.html", "text/html"},
           {"/a/b/c", "/index.html", "text/html"},
           {"/a%20b.txt", "/a b.txt", "text/plain"},
           {"/assets/app.js", "/assets/app.js", "text/javascript"},
           {"/assets/engine.wasm", "/assets/engine.wasm", "application/wasm"},
       }) {
    auto a = assets::resolve(table, c.path);
    ASSERT_TRUE(a) << c.path;
    EXPECT_EQ(a->key, c.key) << c.path;
    EXPECT_EQ(a->mime, c.mime) << c.path;
  }
  auto merge = table.get("/merge.html");
  ASSERT_TRUE(merge);
  EXPECT_EQ(std::string(merge->begin(), merge->end()), "<html>merge</html>");
  EXPECT_FALSE(table.get("/missing"));
  // Signatures win over extensions.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(assets::mime_type("/x.bin", png), "image/png");
  EXPECT_EQ(assets::mime_type("/worker.mjs", {}), "text/javascript");
}

TEST(Shell, OpenTargetsMatchTheConfiguredPattern) {
  std::vector<std::string> opened;
  plugins::ShellPlugin shell([&](const std::string& url) -> std::optional<std::string> {
    opened.push_back(url);
    return std::nullopt;
  });
  EXPECT_FALSE(shell.open_allowed("https://example.com"));  // not enabled yet
  AppHandle* none = nullptr;
  shell.initialize(*none, json{{"open", true}});
  for (std::string ok : {"https://example.com/x", "http://a.b", "mailto:ana@example.com", "tel:12345"})
    EXPECT_TRUE(shell.open_allowed(ok)) << ok;
  for (std::string bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://host/x", "diduzidavez://x"})
    EXPECT_FALSE(shell.open_allowed(bad)) << bad;
}

TEST(Process, LinesExitCodesEnvironmentAndKill) {
  std::mutex m;
  std::vector<process::Event> events;
  process::Spec spec;
  spec.program = "sh";
  spec.args = {"-c", "echo one; echo \"$GREETING\" >&2; printf 'no newline'; exit 3"};
  spec.env = {{"GREETING", "hi"}};
  spec.cwd = "/";
  std::string error;
  auto child = process::spawn(spec, [&](const process::Event& e) {
    std::lock_guard lock(m);
    events.push_back(e);
  }, error);
  ASSERT_TRUE(child) << error;
  EXPECT_GT(child->pid(), 0);
  child->wait();
  std::vector<std::string> out, err;
  for (const auto& e : events) {
    if (e.kind == process::Event::Kind::Stdout) out.push_back(e.line);
    if (e.kind == process::Event::Kind::Stderr) err.push_back(e.line);
  }
  EXPECT_EQ(out, (std::vector<std::string>{"one", "no newline"}));
  EXPECT_EQ(err, (std::vector<std::string>{"hi"}));
  EXPECT_EQ(events.back().kind, process::Event::Kind::Terminated);
  EXPECT_EQ(events.back().code, 3);
  EXPECT_FALSE(child->kill());  // already ended

  std::optional<int> signal;
  process::Spec sleeper{"sleep", {"30"}, {}, false, std::nullopt};
  auto slow = process::spawn(sleeper, [&](const process::Event& e) {
    if (e.kind == process::Event::Kind::Terminated) signal = e.signal;
  }, error);
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->kill());
  slow->wait();
  EXPECT_EQ(signal, 9);

  EXPECT_FALSE(process::spawn({"/no/such/program", {}, {}, false, std::nullopt}, [](const process::Event&) {}, error));
  EXPECT_NE(error.find("/no/such/program: "), std::string::npos);
}

}  // namespace
}  // namespace velun
