/*
 * Grows a list of equally sized mappings until it covers the requested size, and unmaps them on
 * release or destruction.
 */
#include "ui/list/address_space_reserve.h"

#include <sys/mman.h>

#include <new>

AddressSpaceReserve::~AddressSpaceReserve() { ReleaseAll(); }

bool AddressSpaceReserve::HoldAtLeast(std::size_t bytes) {
  while (HeldBytes() < bytes) {
    // PROT_NONE: nothing can touch it, so it never takes memory.
    void* piece = ::mmap(nullptr, kPieceBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
    if (piece == MAP_FAILED) return false;
    try {
      // Growing the vector can itself run out of memory; a piece it could not record would stay
      // mapped for good.
      pieces_.push_back(piece);
    } catch (const std::bad_alloc&) {
      ::munmap(piece, kPieceBytes);
      return false;
    }
  }
  return true;
}

void AddressSpaceReserve::ReleaseAll() {
  for (void* piece : pieces_) ::munmap(piece, kPieceBytes);
  pieces_.clear();
}
