#pragma once
// Storage for the fast evaluation's caches, and where their arrays start.
//
// Contract:
// - Every array starts 16 bytes past a 64-byte boundary, where a large block
//   of the C library's malloc starts (CacheArrayAllocator<T> for a block
//   from the heap, CacheArray<T> for mapped pages). The caches start their
//   entries on cache lines (AlignedIndex), so an entry's offset depends on
//   where the array starts: with every array placed alike, the offsets, and
//   so the entry at which a cap is reached, are the same whatever the
//   array's size.
// - CacheArray<T> is room for values that need no constructor, mapped once
//   by reserve(n) and never moved, so that other threads may read it while
//   it is written. The pages are taken by the system as they are first
//   written: room reserved for a cap costs address space, not memory, until
//   it is used. reserve(n, CachePages::kHuge) asks for huge pages (2 MB)
//   instead, where the system gives them, for an array that many threads
//   write and read all over: one fault and one TLB entry per 2 MB, not per
//   4 KB; its room starts on a huge page, and a last part of at least
//   kHugeTail (256 KB) is rounded up to a whole huge page (adding at most
//   1.75 MB), a smaller one left in the usual pages. reserve is called at
//   most once with n > 0; it throws
//   std::bad_alloc when the system refuses the pages, and the array is then
//   still empty and may be reserved again.
//
// Example: a CacheArray<double> reserved for 2^19 values holds 4 MB of
// address space; a table that writes 1.4 MB of them holds 1.4 MB of memory.
// Reserved in huge pages for 0.7 MB of values, it holds one huge page once
// any of them is written; for 2.1 MB, one huge page and 100 KB of the usual
// pages.

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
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

enum class CachePages { kSmall, kHuge };

template <class T>
class CacheArray {
 public:
  static constexpr std::size_t kLead = CacheArrayAllocator<T>::kLead;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kHugeTail = std::size_t{256} << 10;
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= kLead, "values need no constructor");

  CacheArray() = default;
  CacheArray(const CacheArray&) = delete;
  CacheArray& operator=(const CacheArray&) = delete;
  ~CacheArray() {
    if (pages_ != nullptr) munmap(pages_, bytes_);
  }

  T* data() { return values_; }
  const T* data() const { return values_; }
  std::size_t capacity() const { return capacity_; }

  void reserve(std::size_t n, CachePages pages_kind = CachePages::kSmall) {
    assert(pages_ == nullptr && "mapped once: the values never move");
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t bytes = (kLead + n * sizeof(T) + page - 1) / page * page;
    const bool huge = pages_kind == CachePages::kHuge;
    if (huge && bytes % kHugePage >= kHugeTail) bytes += kHugePage - bytes % kHugePage;
    // Huge: room to start on a huge page's boundary, the rest given back.
    const std::size_t slack = huge ? kHugePage : 0;
    void* mapped = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    unsigned char* pages = static_cast<unsigned char*>(mapped);
    if (huge) {
      const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(pages) % kHugePage) % kHugePage;
      if (head > 0) munmap(pages, head);
      munmap(pages + head + bytes, slack - head);
      pages += head;
      // Advice: where the system has no huge pages to give, the pages are
      // the usual ones.
      madvise(pages, bytes, MADV_HUGEPAGE);
    }
    pages_ = pages;
    bytes_ = bytes;
    values_ = reinterpret_cast<T*>(pages + kLead);
    capacity_ = (bytes - kLead) / sizeof(T);
  }

 private:
  void* pages_ = nullptr;
  std::size_t bytes_ = 0;
  T* values_ = nullptr;
  std::size_t capacity_ = 0;
};

// Frees what CacheArrayAllocator<T>().allocate gave (an array of values
// never constructed, for types that need no constructor).
template <class T>
struct CacheArrayFree {
  void operator()(T* p) const { CacheArrayAllocator<T>().deallocate(p, 0); }
};

}  // namespace furnace
