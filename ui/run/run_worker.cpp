/*
 * Runs the computation on a std::thread and brings its outcome back to the thread this object
 * lives on. Start launches Run, which queues a call that joins the thread, stores the result and
 * then emits Finished. The stop flag and the section number are shared through atomics.
 */
#include "ui/run/run_worker.h"

#include <QMetaObject>

#include <exception>
#include <new>
#include <string>

RunWorker::RunWorker(furnace::SectionComputation& computation, const furnace::FieldTexts& texts,
                     furnace::ResultSink& results, furnace::RunOptions options)
    : computation_(computation), texts_(texts), results_(results), options_(options) {
  options_.stop = &stop_;
  options_.observer = this;
}

RunWorker::~RunWorker() {
  // The flag is set before the join, so the wait lasts to the run's next step, not to its end.
  if (thread_.joinable()) {
    stop_.store(true);
    thread_.join();
  }
}

void RunWorker::Start() { thread_ = std::thread([this] { Run(); }); }

void RunWorker::Run() {
  std::optional<furnace::RunError> result;
  // An exception leaving the thread's function would end the program through std::terminate.
  try {
    result = computation_.RunAllSections(texts_, results_, options_);
  } catch (const std::bad_alloc&) {
    result = furnace::RunError{"Out of memory"};
  } catch (const std::exception& e) {
    result = furnace::RunError{e.what()};
  }
  // Handed over on this object's thread, which reads it only after Finished.
  QMetaObject::invokeMethod(
      this,
      [this, result = std::move(result)]() mutable {
        if (thread_.joinable()) thread_.join();
        result_ = std::move(result);
        emit Finished();
      },
      Qt::QueuedConnection);
}
