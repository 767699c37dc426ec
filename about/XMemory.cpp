/*
 * The int32 size is copied into the four bytes before the pointer handed out. FreeSizedBlock reads
 * it back so that it can call the sized operator delete.
 */
#include "about/XMemory.h"

#include <cstring>
#include <new>

namespace {
constexpr size_t kHeaderSize = sizeof(int32_t);
}

void AllocSizedBlock(void*& block, int32_t size) {
    if (size == 0) {
        block = nullptr;
        return;
    }
    if (size < 0)
        throw std::bad_alloc();
    auto* start = static_cast<char*>(::operator new(static_cast<size_t>(size) + kHeaderSize));
    std::memcpy(start, &size, kHeaderSize);
    block = start + kHeaderSize;
}

void FreeSizedBlock(void*& block) {
    if (block == nullptr)
        return;
    // Steps back over the header to the address that operator new returned.
    char* start = static_cast<char*>(block) - kHeaderSize;
    int32_t size;
    std::memcpy(&size, start, kHeaderSize);
    ::operator delete(start, static_cast<size_t>(size) + kHeaderSize);
    block = nullptr;
}
