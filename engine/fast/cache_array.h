#pragma once
// Storage for the fast evaluation's caches, which grow as they are used, and
// the rule by which they grow.
//
// Contract:
// - CacheArrayAllocator<T> places every array 16 bytes past a 64-byte
//   boundary, where a large block of the C library's malloc starts. The
//   caches start their entries on cache lines (AlignedIndex), so an entry's
//   offset depends on where the array starts: with every array placed
//   alike, the offsets, and so the entry at which a cap is reached, are the
//   same whatever the array's size and however often it grew.
// - GrowCacheArray(v, needed, cap) makes v.capacity() at least `needed`
//   when needed <= cap (doubling, never beyond cap) and says whether v has
//   room for `needed` entries; nothing is done when needed > cap. Growing
//   moves the entries: pointers into v are stale afterwards.
//
// Example: std::vector<double, CacheArrayAllocator<double>> terms, reserved
// for 4096 values, grows to 8192, 16384, ... as term rows are added, up to
// its cap of 2^23 values; a section that forms 1 MB of terms holds about
// 1-2 MB, not the cap's 64 MB.

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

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
using CacheArray = std::vector<T, CacheArrayAllocator<T>>;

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
