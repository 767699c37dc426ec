// Memory blocks that carry their own size in a 4-byte header in front of
// the bytes the caller sees.
#pragma once

#include <cstdint>

// Points `block` at `size` fresh bytes; size 0 gives no block (nullptr).
// Throws std::bad_alloc when the memory cannot be had or the size is
// negative.
void AllocSizedBlock(void*& block, int32_t size);

// Releases a block of AllocSizedBlock and clears `block`; nullptr is left
// alone.
void FreeSizedBlock(void*& block);
