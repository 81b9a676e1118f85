#pragma once
// The run's factor tables by geometry: one FactorTables for all the sections
// whose c2 rows and term rows are the same values, whatever thread computes
// them.
//
// Contract:
// - The c2 rows and the term rows of a section are functions of its point
//   count D, segment length L, conductivity A, mode count K and time step S
//   alone (the sines of mode k at the points (L / D) * i, the decay of mode
//   k from A and L, the elapsed times from S), and of the cap on the c2
//   values; FactorGeometry holds exactly these, the doubles compared bit
//   for bit (-0 is not +0).
// - Acquire(geometry) (any thread) gives the tables of that geometry, made
//   the first time it is asked for, and holds them until Release. Tables no
//   section holds are kept for later sections of their geometry, at most
//   kKeptUnheld of them: when tables of another geometry are made beyond
//   that, the unheld ones asked for longest ago are freed; Clear frees every
//   unheld one. The computation clears its store as each run starts: one
//   set per run. (A thread that takes sections of a few geometries in turn
//   so keeps their rows, instead of forming them and touching new pages for
//   every section.)
// - Room kept for the next run: Clear keeps the small rows of each table it
//   frees, renewed (SmallRows::Renew: nothing formed, the pages and their
//   charge kept), and hands them to the tables made next for the same
//   geometry; FreeKeptRoom frees those no tables took. The computation
//   frees them as each run ends, so that between runs the store holds what
//   the last run made, as before, and a run of the same geometries forms
//   its rows anew on pages already there: giving back the last run's pages
//   as a run began and faulting in cleared ones took about 1 ms of the 12 ms
//   default run on 15 threads.
// - The c2 values of all tables together stay within kMaxStoreValues, and
//   their term rows within the budget, so the store's memory does not grow
//   with the number of threads.
//
// Example: the 42 sections of a run with D = 40 everywhere on 15 threads
// acquire one FactorTables; a run whose sections have 42 different lengths
// holds at most one per section being computed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/fast/cache_budget.h"
#include "engine/fast/factor_tables.h"

namespace furnace {

struct FactorGeometry {
  std::int32_t D = 0, K = 0, S = 0;
  std::uint64_t L_bits = 0, A_bits = 0;  // the doubles' bits
  std::size_t max_values = 0;
  FactorGeometry() = default;
  FactorGeometry(std::int32_t d, std::int32_t k, std::int32_t s, double L, double A, std::size_t max);
  bool operator==(const FactorGeometry&) const = default;
};

class FactorStore {
 public:
  // Twice the cap of one section's c2 cache (SectionFactors::kMaxCacheEntries).
  static constexpr std::size_t kMaxStoreValues = std::size_t{1} << 22;
  // The tables kept while no section holds them.
  static constexpr std::size_t kKeptUnheld = 8;

  explicit FactorStore(CacheBudget* budget) : budget_(budget) {}
  FactorStore(const FactorStore&) = delete;
  FactorStore& operator=(const FactorStore&) = delete;

  FactorTables* Acquire(const FactorGeometry& geometry);
  void Release(FactorTables* tables);
  // Frees the tables no section holds (a new run starts), their small rows
  // kept for the same geometries.
  void Clear();
  // Frees the small rows Clear kept that no tables took (a run ended).
  void FreeKeptRoom();
  // The small rows kept by Clear and not yet taken.
  std::size_t RoomKept();
  // The tables held now, by sections or kept for later ones; the tables
  // made so far.
  std::size_t TablesKept();
  std::size_t TablesMade();

 private:
  struct Kept {
    FactorGeometry geometry;
    std::unique_ptr<FactorTables> tables;
    int users = 0;
    std::size_t asked = 0;  // the count of acquisitions when it was last acquired
  };
  // With the lock held: frees the unheld tables beyond `keep`, those asked
  // for longest ago first.
  void FreeUnheld(std::size_t keep);

  struct Room {
    FactorGeometry geometry;
    std::unique_ptr<SmallRows> rows;
  };

  CacheBudget* const budget_;
  std::atomic<std::size_t> values_{0};  // declared before the tables that count in it
  std::mutex mutex_;
  std::vector<Kept> kept_;  // a few geometries at a time: searched in order
  std::vector<Room> room_;  // from the tables Clear freed, by geometry
  std::size_t made_ = 0;
  std::size_t acquisitions_ = 0;
};

}  // namespace furnace
