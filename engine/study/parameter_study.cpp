#include "engine/study/parameter_study.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace furnace {

namespace {

// The variants of the part, handed out in order to the workers; the results
// come back in any order and leave in order. A worker takes no variant more
// than `window` ahead of the one next to leave, so that a slow variant does
// not make the others pile up.
class VariantQueue {
 public:
  VariantQueue(std::vector<std::size_t> numbers, std::size_t window)
      : numbers_(std::move(numbers)), window_(window) {}

  // The index into the part's variants of the next one to compute, or
  // false when there is none (or the study ends).
  bool Take(std::size_t& index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || next_ >= numbers_.size() || next_ < left_ + window_; });
    if (ended_ || next_ >= numbers_.size()) return false;
    index = next_++;
    return true;
  }
  void Put(std::size_t index, StudyVariant variant) {
    std::lock_guard lock(mutex_);
    done_.emplace(index, std::move(variant));
    changed_.notify_all();
  }
  // A worker has ended (its variant under way will never come).
  void WorkerEnded() {
    std::lock_guard lock(mutex_);
    ++workers_ended_;
    changed_.notify_all();
  }
  // Waits for the next variant in order; false when it will never come
  // (every worker has ended without it).
  bool Next(StudyVariant& variant, std::size_t workers) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(left_) != 0 || workers_ended_ == workers; });
    auto it = done_.find(left_);
    if (it == done_.end()) return false;
    variant = std::move(it->second);
    done_.erase(it);
    ++left_;
    changed_.notify_all();
    return true;
  }
  void End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  std::size_t Number(std::size_t index) const { return numbers_[index]; }
  std::size_t Count() const { return numbers_.size(); }

 private:
  const std::vector<std::size_t> numbers_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, StudyVariant> done_;
  std::size_t next_ = 0, left_ = 0, workers_ended_ = 0;
  bool ended_ = false;
};

}  // namespace

std::size_t VariantsInPart(std::size_t count, const StudyOptions& options) {
  const std::size_t parts = std::max<std::size_t>(options.parts, 1);
  const std::size_t first = options.part - 1;
  return count > first ? (count - first + parts - 1) / parts : 0;
}

bool RunParameterStudy(const FieldTextTable& base, const StudyParameter& parameter,
                       const std::vector<std::string>& values, const StudyOptions& options,
                       const std::function<void(const StudyVariant&)>& done) {
  const std::size_t parts = std::max<std::size_t>(options.parts, 1);
  std::vector<std::size_t> numbers;
  numbers.reserve(VariantsInPart(values.size(), options));
  for (std::size_t v = options.part; v <= values.size(); v += parts) numbers.push_back(v);
  if (numbers.empty()) return true;

  std::size_t workers = options.threads > 0 ? static_cast<std::size_t>(options.threads)
                                            : std::max(1u, std::thread::hardware_concurrency());
  workers = std::min(workers, numbers.size());
  VariantQueue queue(std::move(numbers), 4 * workers + 16);
  std::atomic<bool> stopped{false};
  auto stop_requested = [&] {
    return stopped.load() || (options.stop != nullptr && options.stop->load());
  };

  RunOptions run;
  run.decimal_separator = options.decimal_separator;
  run.engine = options.engine;
  run.threads = 1;
  run.stop = &stopped;
  auto work = [&] {
    try {
      SectionComputation computation;
      std::size_t index = 0;
      while (!stop_requested() && queue.Take(index)) {
        StudyVariant variant;
        variant.number = queue.Number(index);
        variant.value = values[variant.number - 1];
        const FieldTextTable texts = parameter.Apply(base, variant.value);
        VariantSummarySink sink(options.decimal_separator);
        RunOptions own = run;
        own.observer = &sink;
        computation.SetModeIndex(options.mode_index);
        const std::optional<RunError> error = computation.RunAllSections(texts, sink, own);
        if (error && error->stopped) break;
        variant.summary = sink.Finish(error);
        queue.Put(index, std::move(variant));
      }
    } catch (...) {
      // Out of memory for a worker's state: the others go on; the variant
      // it held is never done, which ends the study there.
    }
    queue.WorkerEnded();
  };

  // The user's stop request reaches the runs through `stopped`, checked by
  // the calling thread while it waits.
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
  std::thread watcher;
  std::atomic<bool> finished{false};
  if (options.stop != nullptr)
    watcher = std::thread([&] {
      while (!finished.load()) {
        if (options.stop->load()) {
          stopped = true;
          queue.End();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });

  std::exception_ptr failure;
  std::size_t reported = 0;
  StudyVariant variant;
  while (!failure && queue.Next(variant, workers)) {
    try {
      done(variant);
      ++reported;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  stopped = true;
  queue.End();
  for (std::thread& t : threads) t.join();
  finished = true;
  if (watcher.joinable()) watcher.join();
  if (failure) std::rethrow_exception(failure);
  return reported == queue.Count();
}

}  // namespace furnace
