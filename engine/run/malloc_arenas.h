#pragma once
// LimitMallocArenas() bounds the C library's malloc to kMallocArenas arenas,
// called first thing in main, before any thread starts.
//
// Each further arena reserves 64 MB or more of address space up front, and
// by default the library makes one per thread up to eight per core: a run
// on 15 threads held 14 of them, about 1.8 GB of address space that only a
// few megabytes of the run's memory ever used. The threads' allocations are
// few and large (their workspaces, the lines), so two arenas cost them
// nothing measurable.

#include <malloc.h>

namespace furnace {

inline constexpr int kMallocArenas = 2;

inline void LimitMallocArenas() { mallopt(M_ARENA_MAX, kMallocArenas); }

}  // namespace furnace
