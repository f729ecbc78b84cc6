/*
 * Runs submitted tasks on a fixed set of threads that take them from one shared queue, oldest
 * first. A worker moves a task out under the lock but runs it unlocked, so tasks can overlap and
 * may call submit themselves.
 */
#include "velun/core/pool.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace velun {

ThreadPool::ThreadPool(std::size_t workers) {
  // hardware_concurrency may answer 0 when the count is unknown; the minimum still gives two
  // workers.
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  // A task must not destroy its own pool, since its thread would then join itself.
  for (auto& t : threads_) t.join();
}

void ThreadPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void ThreadPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // An exception leaving the thread function would terminate the process.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velun: background task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "velun: background task failed\n");
    }
  }
}

}  // namespace velun
