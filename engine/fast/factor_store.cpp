/*
 * Shares factor tables between sections by counting users per geometry. Acquire searches kept_ and
 * either adds a user or makes a new entry, Release takes the user away but leaves the entry, and
 * FreeUnheld later erases entries without users. Clear moves small rows from dying tables into
 * room_, where the next Acquire that makes tables of that geometry picks them up. One mutex guards
 * both lists and the counters.
 */
#include "engine/fast/factor_store.h"

#include <algorithm>
#include <cstring>

namespace furnace {
namespace {

std::uint64_t BitsOf(double v) {
  // Comparing bits also lets a NaN equal itself, which comparing doubles would not.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

FactorGeometry::FactorGeometry(std::int32_t d, std::int32_t k, std::int32_t s, double L, double A,
                               std::size_t max)
    : D(d), K(k), S(s), L_bits(BitsOf(L)), A_bits(BitsOf(A)), max_values(max) {}

FactorTables* FactorStore::Acquire(const FactorGeometry& geometry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++acquisitions_;
  for (Kept& kept : kept_)
    if (kept.geometry == geometry) {
      ++kept.users;
      kept.asked = acquisitions_;
      // The pointer survives growth of kept_, since reallocation moves the unique_ptr and not the
      // tables.
      return kept.tables.get();
    }
  // Tables that no section holds give way to the new geometry beyond the
  // few kept.
  FreeUnheld(kKeptUnheld - 1);
  ++made_;
  kept_.push_back({geometry,
                   std::make_unique<FactorTables>(geometry.D, geometry.K, geometry.max_values, budget_, &values_,
                                                  kMaxStoreValues),
                   1, acquisitions_});
  for (auto room = room_.begin(); room != room_.end(); ++room)
    if (room->geometry == geometry) {
      kept_.back().tables->KeepSmallRows(std::move(room->rows));
      room_.erase(room);
      break;
    }
  return kept_.back().tables.get();
}

void FactorStore::Release(FactorTables* tables) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Kept& kept : kept_)
    if (kept.tables.get() == tables) --kept.users;
}

void FactorStore::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  room_.clear();
  // Rows must be taken out before FreeUnheld below destroys their tables; tables still held keep
  // theirs.
  for (Kept& kept : kept_)
    if (kept.users == 0)
      if (std::unique_ptr<SmallRows> rows = kept.tables->TakeSmallRows()) {
        rows->Renew();
        room_.push_back({kept.geometry, std::move(rows)});
      }
  FreeUnheld(0);
}

void FactorStore::FreeKeptRoom() {
  const std::lock_guard<std::mutex> lock(mutex_);
  room_.clear();
}

std::size_t FactorStore::RoomKept() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return room_.size();
}

void FactorStore::FreeUnheld(std::size_t keep) {
  std::vector<std::size_t> unheld;  // when each was asked for
  for (const Kept& kept : kept_)
    if (kept.users == 0) unheld.push_back(kept.asked);
  if (unheld.size() <= keep) return;
  // The keep most recently asked for stay.
  std::sort(unheld.begin(), unheld.end());
  // Each acquisition has its own number, so the cutoff is exact: with keep 2 and numbers 3, 5, 9
  // it is 5, and 3 goes. Keep 0 needs the largest value, as the index would be past the end.
  const std::size_t oldest_kept = keep == 0 ? ~std::size_t{0} : unheld[unheld.size() - keep];
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                             [&](const Kept& kept) { return kept.users == 0 && kept.asked < oldest_kept; }),
              kept_.end());
}

std::size_t FactorStore::TablesKept() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return kept_.size();
}

std::size_t FactorStore::TablesMade() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return made_;
}

}  // namespace furnace
