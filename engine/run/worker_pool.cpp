#include "engine/run/worker_pool.h"

#include <utility>

namespace furnace {

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_all();
  threads_.clear();  // joins every thread
}

void WorkerPool::Start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  ++running_;
  if (static_cast<std::size_t>(idle_) > waiting_.size()) {
    waiting_.push_back(std::move(body));
    work_.notify_one();
    return;
  }
  try {
    threads_.emplace_back([this, first = std::move(body)]() mutable { Serve(std::move(first)); });
  } catch (...) {
    --running_;  // no thread, no body
    throw;
  }
}

void WorkerPool::Serve(std::function<void()> body) {
  for (;;) {
    body();
    body = nullptr;  // what the body holds goes before the run is told it is done
    std::unique_lock lock(mutex_);
    if (--running_ == 0) done_.notify_all();
    ++idle_;
    work_.wait(lock, [&] { return !waiting_.empty() || closing_; });
    --idle_;
    if (waiting_.empty()) return;  // closing
    body = std::move(waiting_.front());
    waiting_.pop_front();
  }
}

void WorkerPool::WaitAll() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace furnace
