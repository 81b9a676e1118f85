#pragma once
// Address space held back for someone else: mapped in large pieces that are
// never touched (so they cost no memory, only address space) and returned to
// the system when released. The results list keeps such a reserve for the
// rows its view has not laid out yet, so that the view's own per-row memory
// is there even when the lines themselves have used up all the rest.

#include <cstddef>
#include <vector>

class AddressSpaceReserve {
 public:
  // Size of one mapped piece.
  static constexpr std::size_t kPieceBytes = std::size_t{16} << 20;

  AddressSpaceReserve() = default;
  ~AddressSpaceReserve();
  AddressSpaceReserve(const AddressSpaceReserve&) = delete;
  AddressSpaceReserve& operator=(const AddressSpaceReserve&) = delete;

  // Holds at least `bytes` (in whole pieces). Returns false, holding what it
  // held before, when the system refuses the address space.
  bool HoldAtLeast(std::size_t bytes);
  // Returns every piece to the system.
  void ReleaseAll();

  std::size_t HeldBytes() const { return pieces_.size() * kPieceBytes; }

 private:
  std::vector<void*> pieces_;
};
