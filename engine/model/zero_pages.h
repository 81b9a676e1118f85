#pragma once
// Storage that starts as zeros without being written: the operating system
// hands out fresh pages filled with zeros, and a page costs memory only once
// something is stored in it. For the fixed-size arrays of the section state,
// of which a section uses only the first few entries.
//
// Contract:
// - ZeroPagesAllocator<T> gives every array pages of its own (mmap), all
//   bytes zero; T must be a type whose all-zero bytes are the value T()
//   (double, the integers), and a value-initialised element is left as the
//   zero it already is.
// - So it suits arrays sized once and never grown again: resizing a vector
//   that had shrunk would leave the old values where T() was asked for.
//
// Example: std::vector<double, ZeroPagesAllocator<double>> v(8001) reads 0.0
// everywhere and holds no memory until v[1] is written (one page then).

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace furnace {

template <class T>
struct ZeroPagesAllocator {
  static_assert(std::is_arithmetic_v<T>, "all-zero bytes must be the value T()");
  using value_type = T;

  ZeroPagesAllocator() = default;
  template <class U>
  ZeroPagesAllocator(const ZeroPagesAllocator<U>&) {}

  T* allocate(std::size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) { munmap(p, n * sizeof(T)); }
  // Value-initialisation: the fresh page already holds the zero.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroPagesAllocator<U>&) const {
    return true;
  }
};

template <class T>
using ZeroPagesArray = std::vector<T, ZeroPagesAllocator<T>>;

}  // namespace furnace
