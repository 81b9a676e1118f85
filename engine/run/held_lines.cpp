#include "engine/run/held_lines.h"

#include <algorithm>
#include <cstring>

namespace furnace {

// One section's lines and its share of the budget. Its room taken from the
// budget is credit + held + taken.
struct HeldLines::Section {
  std::mutex mutex;
  // Lines arrived, room freed, the section finished or began to be appended,
  // a cancel to look at, or the end: both sides wait on it.
  std::condition_variable changed;
  Batch batch;
  std::size_t credit = 0;  // taken from the budget, not yet used by a line
  std::size_t held = 0;    // the bytes of the lines in `batch`
  std::size_t taken = 0;   // the bytes of the lines the appender has
  bool wants_room = false;  // its thread waits in Hold
  bool finished = false;
};

namespace {

// A line counts with its text and the size of its end in the batch.
std::size_t BytesOf(std::string_view line) { return line.size() + sizeof(std::size_t); }

}  // namespace

void HeldLines::Batch::Append(std::string_view line) {
  const std::size_t need = sizeof(std::size_t) + line.size();
  if (in_use_ == 0 || blocks_[in_use_ - 1].room - blocks_[in_use_ - 1].used < need) {
    // The next block, kept from before when it has the room.
    if (in_use_ < blocks_.size() && blocks_[in_use_].room < need) blocks_.erase(blocks_.begin() + in_use_);
    if (in_use_ == blocks_.size()) {
      Block block;
      block.room = std::max(need, kBlockBytes);
      block.bytes.reset(new char[block.room]);
      blocks_.push_back(std::move(block));
    }
    blocks_[in_use_++].used = 0;
  }
  Block& block = blocks_[in_use_ - 1];
  const std::size_t length = line.size();
  std::memcpy(block.bytes.get() + block.used, &length, sizeof length);
  std::memcpy(block.bytes.get() + block.used + sizeof length, line.data(), length);
  block.used += need;
  ++count_;
}

std::string_view HeldLines::Batch::Line(std::size_t i) const {
  if (i < cursor_line_) cursor_line_ = cursor_block_ = cursor_at_ = 0;
  for (;;) {
    const Block& block = blocks_[cursor_block_];
    if (cursor_at_ == block.used) {
      ++cursor_block_;
      cursor_at_ = 0;
      continue;
    }
    std::size_t length = 0;
    std::memcpy(&length, block.bytes.get() + cursor_at_, sizeof length);
    if (cursor_line_ == i) return std::string_view(block.bytes.get() + cursor_at_ + sizeof length, length);
    cursor_at_ += sizeof length + length;
    ++cursor_line_;
  }
}

void HeldLines::Batch::clear() {
  if (blocks_.size() > kKeptBlocks) blocks_.resize(kKeptBlocks);
  in_use_ = count_ = 0;
  cursor_line_ = cursor_block_ = cursor_at_ = 0;
}

HeldLines::HeldLines(int sections, std::size_t budget)
    : budget_(budget),
      shared_(budget - budget / 4),
      chunk_(budget / 256),
      batch_(std::clamp<std::size_t>(budget / 16, 1, std::size_t{1} << 20)),
      sections_(new Section[static_cast<std::size_t>(std::max(sections, 1))]),
      count_(sections) {}

HeldLines::~HeldLines() = default;

bool HeldLines::Reserve(Section& s, std::size_t need, bool appending) {
  const std::size_t want = need - s.credit;
  const std::size_t limit = appending ? budget_ : shared_;
  auto note_peak = [&](std::size_t total) {
    std::size_t peak = peak_.load();
    while (total > peak && !peak_.compare_exchange_weak(peak, total)) {
    }
  };
  // A chunk at a time when it fits, so that the count all threads share is
  // touched once per many lines.
  for (const std::size_t amount : {std::max(want, chunk_), want}) {
    std::size_t total = total_.load();
    while (amount <= limit && total <= limit - amount) {
      if (total_.compare_exchange_weak(total, total + amount)) {
        s.credit += amount;
        note_peak(total + amount);
        return true;
      }
    }
  }
  if (appending && s.held == 0 && s.taken == 0) {
    // A line longer than the room the appended section is sure of: it
    // passes alone, or the section could never go on.
    note_peak(total_.fetch_add(want) + want);
    s.credit += want;
    return true;
  }
  return false;
}

void HeldLines::Release(std::size_t bytes) {
  if (bytes != 0) total_.fetch_sub(bytes);
}

bool HeldLines::Hold(int section, std::string_view line, const std::atomic<bool>& cancelled) {
  Section& s = sections_[section];
  const std::size_t need = BytesOf(line);
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (closed_.load()) return false;
    const bool appending = appending_.load() == section;
    if (s.credit >= need || Reserve(s, need, appending)) break;
    if (!appending && cancelled.load()) return false;
    s.wants_room = true;
    if (appending) s.changed.notify_all();  // the appender takes what is held
    s.changed.wait(lock);
    s.wants_room = false;
  }
  s.batch.Append(line);
  s.credit -= need;
  const bool batch_full = s.held < batch_ && s.held + need >= batch_;
  s.held += need;
  lock.unlock();
  if (batch_full) s.changed.notify_all();  // the appender may wait for it
  return true;
}

void HeldLines::Finish(int section) {
  Section& s = sections_[section];
  {
    std::lock_guard lock(s.mutex);
    s.finished = true;
    Release(s.credit);
    s.credit = 0;
  }
  s.changed.notify_all();
}

void HeldLines::Discard(int section) {
  Section& s = sections_[section];
  {
    std::lock_guard lock(s.mutex);
    s.finished = true;
    Release(s.credit + s.held + s.taken);
    s.credit = s.held = s.taken = 0;
    s.batch = Batch();
  }
  s.changed.notify_all();
}

void HeldLines::Wake(int section) {
  Section& s = sections_[section];
  { std::lock_guard lock(s.mutex); }
  s.changed.notify_all();
}

void HeldLines::BeginAppending(int section) {
  if (section > 0) {
    Section& before = sections_[section - 1];
    std::lock_guard lock(before.mutex);
    Release(before.credit + before.held + before.taken);
    before.credit = before.held = before.taken = 0;
    before.batch = Batch();  // its room, not only its count, goes back
  }
  Section& s = sections_[section];
  {
    std::lock_guard lock(s.mutex);
    appending_.store(section);
  }
  s.changed.notify_all();
}

bool HeldLines::Take(int section, Batch& batch, std::chrono::milliseconds wait) {
  Section& s = sections_[section];
  std::unique_lock lock(s.mutex);
  if (s.taken != 0) {
    Release(s.taken);
    s.taken = 0;
    s.changed.notify_all();  // the section may wait for room
  }
  batch.clear();
  // Lines are taken a batch at a time, not one by one: a wake-up per line
  // would cost more than the line. A section that waits for room, or the
  // end of the wait, hands over what there is.
  s.changed.wait_for(lock, wait, [&] {
    return s.held >= batch_ || (s.wants_room && s.held > 0) || s.finished || closed_.load();
  });
  // The section keeps the emptied batch and its capacity.
  std::swap(batch, s.batch);
  s.taken = s.held;
  s.held = 0;
  return s.finished || closed_.load();
}

void HeldLines::Close() {
  closed_.store(true);
  for (int i = 0; i < count_; ++i) Wake(i);
}

}  // namespace furnace
