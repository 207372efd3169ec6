/// \file
/// Singly linked chains of raw memory blocks.
///
/// Each block is one allocation: the link to the next block, then the payload.
/// Create puts a new block at the front of a chain, so blocks come out newest
/// first; Destroy on the first block frees the whole chain. Nothing in the
/// library uses chains; they are offered to games and tools.
///
/// Choice where the behaviour is open: when the block cannot be allocated (or
/// its size does not fit in memory), Create returns null and leaves the chain
/// unchanged.
#pragma once

#include "core/PLExport.h"

/// One block of a singly linked chain of raw memory blocks: the link, then
/// the payload.
struct PALLAS_API DataChain {
    /// The next block of the chain, or null.
    DataChain* pNext;

    /// Allocates a block and puts it at the front of a chain.
    /// \param head the chain's first block (or null); becomes the new block.
    /// \param count number of elements of payload.
    /// \param elementSize bytes per element; the payload is not cleared.
    /// \return the new block, owned by the chain (freed by Destroy on its
    ///         first block), or null when it cannot be allocated (the chain is
    ///         then unchanged).
    static DataChain* Create(DataChain*& head, unsigned int count, unsigned int elementSize);
    /// \return the first payload byte, right after the link (owned by the block).
    void* Data() { return this + 1; }
    /// Frees this block and every block after it.
    void Destroy();
};
