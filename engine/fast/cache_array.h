#pragma once
// Storage for the fast evaluation's caches, which grow as they are used, and
// the rule by which they grow.
//
// Contract:
// - Every array starts 16 bytes past a 64-byte boundary, where a large block
//   of the C library's malloc starts (CacheArrayAllocator<T> for a block of
//   fixed size, CacheArray<T> for one that grows). The caches start their
//   entries on cache lines (AlignedIndex), so an entry's offset depends on
//   where the array starts: with every array placed alike, the offsets, and
//   so the entry at which a cap is reached, are the same whatever the
//   array's size and however often it grew.
// - CacheArray<T> is a vector of values that need no constructor (data,
//   size, capacity, clear, reserve, resize, insert at the end) whose memory
//   is mapped pages: growing remaps them (mremap), so the values are neither
//   copied nor touched again. clear() keeps the pages. Growing moves the
//   values: pointers into the array are stale afterwards. Throws
//   std::bad_alloc when the system refuses the pages.
// - GrowCacheArray(v, needed, cap) makes v.capacity() at least `needed`
//   when needed <= cap (doubling, never beyond cap) and says whether v has
//   room for `needed` entries; nothing is done when needed > cap.
//
// Example: a CacheArray<double> of term rows, reserved for 4096 values,
// grows to 8192, 16384, ... as rows are added, up to its cap of 2^23
// values; a section that forms 1 MB of terms holds 1-2 MB of address space
// (and 1 MB of memory), not the cap's 64 MB.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace furnace {

template <class T>
struct CacheArrayAllocator {
  using value_type = T;
  static constexpr std::size_t kLine = 64;
  static constexpr std::size_t kLead = 16;
  static_assert(alignof(T) <= kLead, "the lead keeps T aligned");

  CacheArrayAllocator() = default;
  template <class U>
  CacheArrayAllocator(const CacheArrayAllocator<U>&) {}

  T* allocate(std::size_t n) {
    void* block = ::operator new(n * sizeof(T) + kLead, std::align_val_t{kLine});
    return reinterpret_cast<T*>(static_cast<unsigned char*>(block) + kLead);
  }
  void deallocate(T* p, std::size_t) {
    ::operator delete(reinterpret_cast<unsigned char*>(p) - kLead, std::align_val_t{kLine});
  }
  template <class U>
  bool operator==(const CacheArrayAllocator<U>&) const {
    return true;
  }
};

template <class T>
class CacheArray {
 public:
  static constexpr std::size_t kLead = CacheArrayAllocator<T>::kLead;
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= kLead, "values copied as bytes");

  CacheArray() = default;
  CacheArray(const CacheArray&) = delete;
  CacheArray& operator=(const CacheArray&) = delete;
  ~CacheArray() {
    if (pages_ != nullptr) munmap(pages_, bytes_);
  }

  T* data() { return values_; }
  const T* data() const { return values_; }
  T* end() { return values_ + size_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void clear() { size_ = 0; }

  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = (kLead + n * sizeof(T) + page - 1) / page * page;
    void* pages = pages_ == nullptr
                      ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : mremap(pages_, bytes_, bytes, MREMAP_MAYMOVE);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    pages_ = pages;
    bytes_ = bytes;
    values_ = reinterpret_cast<T*>(static_cast<unsigned char*>(pages) + kLead);
    capacity_ = (bytes - kLead) / sizeof(T);
  }
  // New values are zero, as a vector's would be.
  void resize(std::size_t n) {
    Room(n);
    if (n > size_) std::memset(static_cast<void*>(values_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
  }
  // Appends [first, last); `at` must be end().
  template <class It>
  void insert(const T* at, It first, It last) {
    (void)at;
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    Room(size_ + n);
    std::copy(first, last, values_ + size_);
    size_ += n;
  }

 private:
  void Room(std::size_t n) {
    if (n > capacity_) reserve(std::max(n, 2 * capacity_));
  }
  void* pages_ = nullptr;
  std::size_t bytes_ = 0;
  T* values_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Frees what CacheArrayAllocator<T>().allocate gave (an array of values
// never constructed, for types that need no constructor).
template <class T>
struct CacheArrayFree {
  void operator()(T* p) const { CacheArrayAllocator<T>().deallocate(p, 0); }
};

template <class T>
bool GrowCacheArray(CacheArray<T>& v, std::size_t needed, std::size_t cap) {
  if (needed <= v.capacity()) return true;
  if (needed > cap) return false;
  v.reserve(std::min(cap, std::max(needed, 2 * v.capacity())));
  return true;
}

}  // namespace furnace
