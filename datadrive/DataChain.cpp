// Chains of raw memory blocks.
#include "datadrive/DataChain.h"

#include <cstddef>
#include <cstdint>
#include <new>

// Links raw blocks into a chain, each from one plain operator new that Destroy pairs with operator
// delete.
DataChain* DataChain::Create(DataChain*& head, unsigned int count, unsigned int elementSize)
{
    // Widened before multiplying: 65536 elements of 65536 bytes give 4294967296, where a 32-bit
    // product would wrap to 0.
    const uint64_t payload = static_cast<uint64_t>(count) * elementSize;
    if (payload > SIZE_MAX - sizeof(DataChain))
        return nullptr;
    void* memory = ::operator new(sizeof(DataChain) + static_cast<size_t>(payload), std::nothrow);
    if (memory == nullptr)
        return nullptr;
    DataChain* block = static_cast<DataChain*>(memory);
    block->pNext = head;
    head = block;
    return block;
}

void DataChain::Destroy()
{
    DataChain* block = this;
    while (block != nullptr) {
        // The link lies inside the block, so it is read before the block is freed.
        DataChain* next = block->pNext;
        ::operator delete(static_cast<void*>(block));
        block = next;
    }
}
