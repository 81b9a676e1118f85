#pragma once
// The report lines of sections computed ahead of the one being appended:
// held per section until the run appends them, within one byte budget for
// all sections together.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace furnace {

// Sections are numbered 0..sections-1 and appended in ascending order. One
// thread computes a section (Hold, Finish, Discard); one thread appends
// (BeginAppending, Take, Close). Every byte of a held line counts, plus the
// size of its length, from the moment it is held until the appender has
// handed it on (the next Take of its section, or the next section's
// BeginAppending).
//
// Budget: the held bytes of all sections never exceed `budget`. Sections
// other than the one being appended share all but a quarter of it, so the one
// being appended always finds room once its own earlier lines are handed on;
// a single line longer than that quarter passes alone, the one exception to
// the bound. Example: budget 4096 with lines of about 70 bytes: the later
// sections hold at most 3072 bytes together and then wait.
class HeldLines {
 public:
  // The lines of one section as held, in blocks of kBlockBytes that are
  // filled one after another (a longer line has a block of its own): each
  // line is its length, then its text. So the memory of held lines is what
  // the budget counts for them, give or take the unused end of a block; a
  // single growing buffer would take up to twice that. Line(i) is quickest
  // with i in ascending order.
  class Batch {
   public:
    static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
    // Blocks kept by clear() for the lines to come.
    static constexpr std::size_t kKeptBlocks = 16;
    void Append(std::string_view line);
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::string_view Line(std::size_t i) const;
    void clear();

   private:
    struct Block {
      std::unique_ptr<char[]> bytes;
      std::size_t used = 0;
      std::size_t room = 0;
    };
    std::vector<Block> blocks_;  // blocks_[0..in_use_) hold the lines
    std::size_t in_use_ = 0;
    std::size_t count_ = 0;
    // Where line cursor_line_ starts: the last Line(i) looked up.
    mutable std::size_t cursor_line_ = 0, cursor_block_ = 0, cursor_at_ = 0;
  };

  HeldLines(int sections, std::size_t budget);
  ~HeldLines();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;

  // Holds one line of `section`. When the budget has no room, a section that
  // is not the one being appended waits until it is, and the one being
  // appended waits until its earlier lines are taken. Returns false, holding
  // nothing, when the line is no longer wanted: after Close(), or when
  // `cancelled` is true while a section that is not being appended waits.
  // May throw std::bad_alloc.
  bool Hold(int section, std::string_view line, const std::atomic<bool>& cancelled);
  // `section` holds no more lines; its unused room goes back to the others.
  void Finish(int section);
  // `section`'s lines will never be appended: they are dropped and their
  // room goes back to the others.
  void Discard(int section);
  // Wakes the thread waiting in Hold for `section`, to look at its
  // `cancelled` again.
  void Wake(int section);

  // `section` is the one being appended from now on; the lines taken of the
  // section before it have been handed on.
  void BeginAppending(int section);
  int Appending() const { return appending_.load(); }
  // Hands back `batch` (the lines the previous Take of this section gave,
  // now handed on), then waits up to `wait` for a batch of lines of
  // `section` (a sixteenth of the budget, at most 1 MB), for the section to
  // wait for room, or for its end, and moves every line it holds into
  // `batch` (possibly none). Returns true when the section has finished:
  // `batch` then holds its last lines.
  bool Take(int section, Batch& batch, std::chrono::milliseconds wait);
  // Nothing more is appended: every waiting Hold returns false, and so does
  // every later one.
  void Close();

  // The most bytes held at once so far.
  std::size_t Peak() const { return peak_.load(); }

 private:
  struct Section;
  bool Reserve(Section& s, std::size_t need, bool appending);
  void Release(std::size_t bytes);

  const std::size_t budget_;
  const std::size_t shared_;  // the part of the budget later sections share
  const std::size_t chunk_;   // room taken from the budget at once
  const std::size_t batch_;   // bytes the appender waits for before it takes them
  std::unique_ptr<Section[]> sections_;
  const int count_;
  std::atomic<std::size_t> total_{0};
  std::atomic<std::size_t> peak_{0};
  std::atomic<int> appending_{-1};
  std::atomic<bool> closed_{false};
};

}  // namespace furnace
