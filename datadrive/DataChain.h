// Singly linked chains of raw memory blocks.
//
// Each block is one allocation: the link to the next block, then the payload.
// Create puts a new block at the front of a chain, so blocks come out newest
// first; Destroy on the first block frees the whole chain. Nothing in the
// library uses chains; they are offered to games and tools.
//
// Choice where the behaviour is open: when the block cannot be allocated (or
// its size does not fit in memory), Create returns null and leaves the chain
// unchanged.
#pragma once

#include "core/PLExport.h"

struct PALLAS_API DataChain {
    DataChain* pNext;

    // A new block with room for count * elementSize payload bytes (not
    // cleared), linked before `head`; `head` becomes the new block.
    static DataChain* Create(DataChain*& head, unsigned int count, unsigned int elementSize);
    // The first payload byte, right after the link.
    void* Data() { return this + 1; }
    // Frees this block and every block after it.
    void Destroy();
};
