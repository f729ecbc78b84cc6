// A display-free backend for unit tests: the "main thread" is whoever calls pump().
#pragma once
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velun/core/app.hpp"

namespace velun::testing {

// The thread that constructs this object counts as the main thread for on_main_thread(), so build
// it on the thread that will pump. Requests are recorded in the public fields, and tests script
// answers through some of them. mutex_ guards queue_ alone; the public fields have no lock, so
// read them only when no other thread can be writing them.
class FakeBackend : public Backend {
 public:
  FakeBackend() : main_(std::this_thread::get_id()) {}

  void post_to_main(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    // Notifying after the lock is released lets the woken pump_until() take the mutex at once.
    cv_.notify_all();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }

  void deliver_event(const std::string& label, const std::string& message) override {
    delivered.emplace_back(label, message);
  }
  std::vector<std::string> window_labels() const override { return labels; }
  bool set_window_title(const std::string& label, const std::string& title) override {
    for (const auto& l : labels)
      if (l == label) {
        titles[label] = title;
        return true;
      }
    return false;
  }
  void show_message(const std::optional<std::string>&, const MessageDialog& d, std::function<void()> dismissed) override {
    dialogs.push_back(d);
    // An empty callback is dropped, so dismissals can hold fewer items than dialogs.
    if (dismissed) dismissals.push_back(std::move(dismissed));
  }
  // The user closes every dialog shown so far.
  void dismiss_dialogs() {
    // The list is moved out first because a callback may show another dialog, which appends to
    // dismissals; that would invalidate the loop if it ran over the member itself. Such a new
    // dialog waits for the next call.
    auto pending = std::move(dismissals);
    dismissals.clear();
    for (auto& f : pending) f();
  }
  bool create_window(const WindowSpec& spec, std::string& error) override {
    // A scripted failure comes before the label check and stays in force until the test resets
    // fail_create. Since labels starts with "main", creating another "main" is refused as a
    // duplicate.
    if (fail_create) {
      error = *fail_create;
      return false;
    }
    for (const auto& l : labels)
      if (l == spec.label) {
        error = "a window with label `" + spec.label + "` already exists";
        return false;
      }
    labels.push_back(spec.label);
    created.push_back(spec);
    return true;
  }
  bool close_window(const std::string& label) override { return std::erase(labels, label) > 0; }
  bool focus_window(const std::string& label) override {
    // The request is recorded even for an unknown label, where the result is false.
    focused = label;
    return std::find(labels.begin(), labels.end(), label) != labels.end();
  }
  std::optional<bool> window_focused(const std::string& label) const override {
    // A scripted answer wins, and may itself be nullopt for an open window. Without one, an open
    // window reports false and an unknown label nullopt.
    auto it = focus_answers.find(label);
    if (it != focus_answers.end()) return it->second;
    return std::find(labels.begin(), labels.end(), label) != labels.end() ? std::optional<bool>(false) : std::nullopt;
  }
  std::optional<WindowGeometry> window_geometry(const std::string& label) const override {
    auto it = geometry.find(label);
    return it == geometry.end() ? std::nullopt : std::optional<WindowGeometry>(it->second);
  }
  void apply_window_geometry(const std::string& label, const WindowGeometry& g) override { geometry[label] = g; }
  void* native_webview(const std::string&) const override { return nullptr; }
  void request_exit(int code) override { exit_code = code; }

  // Runs queued main-thread tasks until `done` holds or `timeout` passes.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // The deadline is fixed once for the whole loop, but a running task is not interrupted. done()
    // is called without mutex_ held, so it may lock it, as pump() does. A condition that turns
    // true without a posted task is noticed only at the next task or at the deadline.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // The predicate is tested before the time, so queued tasks still run after the deadline.
        // That is how pump() drains its backlog with a zero timeout, including tasks posted by the
        // tasks it runs.
        if (!cv_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      // The task runs with the lock released, because it may call post_to_main(), which locks the
      // same non-recursive mutex.
      task();
    }
    return true;
  }
  void pump() {
    pump_until([this] {
      std::lock_guard lock(mutex_);
      return queue_.empty();
    }, std::chrono::milliseconds(0));
  }

  std::vector<std::string> labels{"main"};
  std::vector<std::pair<std::string, std::string>> delivered;
  std::map<std::string, std::string> titles;
  std::vector<MessageDialog> dialogs;
  std::vector<std::function<void()>> dismissals;
  std::optional<int> exit_code;
  std::vector<WindowSpec> created;
  std::string focused;
  std::map<std::string, std::optional<bool>> focus_answers;  // scripted window_focused answers
  std::optional<std::string> fail_create;                    // create_window fails with this text
  std::map<std::string, WindowGeometry> geometry;

 private:
  std::thread::id main_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

// Invokes a command the way a page of the application would, and waits for the answer.
inline Reply call(Runtime& rt, FakeBackend& backend, const std::string& command, json args = json::object(),
                  const std::string& label = "main", const std::string& page = "velun://localhost/index.html") {
  // The slot and its mutex are shared with the callback, so an answer that arrives after the wait
  // has timed out still has somewhere to go. The backend is held by reference and must outlive any
  // such late answer.
  auto result = std::make_shared<std::optional<Reply>>();
  auto mutex = std::make_shared<std::mutex>();
  Invocation inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.window_label = label;
  inv.page_url = page;
  rt.invoke(std::move(inv), [result, mutex, &backend](Reply r) {
    // Answers hop to the main thread, as the real channel does.
    backend.post_to_main([result, mutex, r = std::move(r)] {
      std::lock_guard lock(*mutex);
      *result = r;
    });
  });
  backend.pump_until([&] {
    std::lock_guard lock(*mutex);
    return result->has_value();
  });
  std::lock_guard lock(*mutex);
  if (!result->has_value()) return Reply::error("<no answer>");
  return **result;
}

inline Context test_context() {
  Context c;
  c.info = {"Test App", "1.2.3", "org.example.test", "test-app", "Tester", "A test"};
  c.allowed_origins = {"velun://localhost"};
  return c;
}

}  // namespace velun::testing
