// Stand-in update host on 127.0.0.1 (ephemeral port): serves "latest.json" and one archive.
// The archive is sent in fixed-size chunks, with or without an announced length.
#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace ludrin::testing {

// Listens on its own thread from construction to destruction. The setters may be called between
// requests, or during them, because handlers read the served content under the same mutex.
class UpdateServer {
 public:
  UpdateServer() {
    server_.Get("/downloads/ludrin-paper/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++manifest_requests;
      std::lock_guard lock(mutex_);
      res.status = manifest_status_;
      res.set_content(manifest_, "application/json");
    });
    server_.Get("/files/update.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::string body;
      std::size_t chunk;
      bool announce;
      {
        // Copies the settings under the lock. The providers below run after this handler has
        // returned, so they capture the copies by value, and a later set_archive leaves a running
        // download unchanged.
        std::lock_guard lock(mutex_);
        body = archive_;
        chunk = chunk_;
        announce = announce_length_;
      }
      // Called repeatedly with the remaining length. A body of 100000 bytes with chunk 65536 goes
      // out as 65536 and then 34464.
      auto provider = [body, chunk](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        sink.write(body.data() + offset, std::min(chunk, length));
        return true;
      };
      if (announce) res.set_content_provider(body.size(), "application/gzip", provider);
      else res.set_chunked_content_provider("application/gzip", [body, chunk](std::size_t offset, httplib::DataSink& sink) {
        // Without an announced length, the provider itself must signal the end; an empty archive
        // ends on the first call.
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        sink.write(body.data() + offset, std::min(chunk, body.size() - offset));
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The port is bound before the thread starts, so port_ is known to both.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~UpdateServer() {
    // Stopping makes the listen call return; otherwise the join would wait forever.
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string endpoint() const { return base() + "/downloads/ludrin-paper/latest.json"; }
  std::string archive_url() const { return base() + "/files/update.tar.gz"; }

  void set_manifest(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(body);
    manifest_status_ = status;
  }
  // The chunk must be above zero, or the offset would never advance.
  void set_archive(std::string bytes, std::size_t chunk = 64 * 1024, bool announce_length = true) {
    std::lock_guard lock(mutex_);
    archive_ = std::move(bytes);
    chunk_ = chunk;
    announce_length_ = announce_length;
  }

  std::atomic<int> manifest_requests{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string manifest_ = "{}";
  int manifest_status_ = 200;
  std::string archive_;
  std::size_t chunk_ = 64 * 1024;
  bool announce_length_ = true;
};

}  // namespace ludrin::testing
