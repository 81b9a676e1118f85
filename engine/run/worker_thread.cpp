/*
 * Starts a POSIX thread with its own stack size and runs a heap-held body on it; the body passes
 * from the constructor to RunBody once creation succeeds.
 */
#include "engine/run/worker_thread.h"

#include <memory>
#include <system_error>

namespace furnace {
namespace {

void* RunBody(void* body) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return nullptr;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    error = pthread_attr_setstacksize(&attributes, kStackBytes);
    if (error == 0) error = pthread_create(&thread_, &attributes, RunBody, owned.get());
    pthread_attr_destroy(&attributes);
  }
  // On an error `owned` still holds the body and frees it during the throw; no destructor runs, so
  // nothing is joined.
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  owned.release();  // the thread owns the body now
  joinable_ = true;
}

WorkerThread::~WorkerThread() {
  if (joinable_) pthread_join(thread_, nullptr);
}

}  // namespace furnace
