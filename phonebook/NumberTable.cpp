/*
 * Maps normalized numbers to entry indexes in an open-addressed table with linear probing, where
 * key 0 marks an empty slot and KeyOf returns 0 for any number it cannot encode. Add grows the
 * table before it would pass three quarters full, and grow re-inserts every pair through Add.
 * EntriesOf probes from the key's mixed slot up to the first empty slot, so one key can hold
 * several entries.
 */
#include "phonebook/NumberTable.h"

#include <algorithm>

namespace {

// A key of at most 18 digits plus its leading 1 stays below 2*10^18, under 2^61, so bit 62 can
// carry the "+" without touching the digits.
constexpr uint64_t kInternationalBit = uint64_t(1) << 62;
constexpr size_t kFirstCapacity = 1024;

// Spreads the bits of a key over the table (the finalizer of splitmix64).
uint64_t mixed(uint64_t key) {
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9ULL;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebULL;
    return key ^ (key >> 31);
}

}  // namespace

uint64_t TNumberTable::KeyOf(std::string_view normalized) {
    const bool international = normalized.starts_with('+');
    if (international)
        normalized.remove_prefix(1);
    if (normalized.empty() || normalized.size() > kMaxKeyDigits)
        return 0;
    // A leading 1 keeps leading zeros apart: "021" is not "21".
    uint64_t key = 1;
    for (const char c : normalized) {
        if (c < '0' || c > '9')
            return 0;
        // "021" builds 1, 10, 102, 1021.
        key = key * 10 + static_cast<uint64_t>(c - '0');
    }
    return international ? key | kInternationalBit : key;
}

std::string TNumberTable::NumberOf(uint64_t key) {
    const bool international = (key & kInternationalBit) != 0;
    // Without the leading 1 that keeps leading zeros.
    const std::string digits = std::to_string(key & ~kInternationalBit).substr(1);
    return international ? "+" + digits : digits;
}

size_t TNumberTable::firstSlotOf(uint64_t key) const {
    // The slot count starts at kFirstCapacity and only doubles, so it stays a power of two and the
    // mask works as a modulo.
    return static_cast<size_t>(mixed(key)) & (slots_.size() - 1);
}

void TNumberTable::Add(uint64_t key, uint32_t entry) {
    if (key == 0)
        return;
    // An empty table grows here on its first Add; with 1024 slots, the insert that finds 768 pairs
    // already stored doubles the table first.
    if ((size_ + 1) * 4 > slots_.size() * 3)
        grow();
    size_t i = firstSlotOf(key);
    // The load limit leaves at least one empty slot, so the probe always ends; a pair with the
    // same key but another entry probes on past it.
    for (; slots_[i].key != 0; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == key && slots_[i].entry == entry)
            return;
    }
    slots_[i] = {key, entry};
    ++size_;
}

std::vector<uint32_t> TNumberTable::EntriesOf(uint64_t key) const {
    std::vector<uint32_t> entries;
    if (key == 0 || slots_.empty())
        return entries;
    // Without this check, the mask below would be taken on an empty vector.
    for (size_t i = firstSlotOf(key); slots_[i].key != 0; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == key)
            entries.push_back(slots_[i].entry);
    }
    // Probe order follows insertion and wrap-around, so sorting gives the promised lowest-first
    // order.
    std::ranges::sort(entries);
    return entries;
}

void TNumberTable::grow() {
    std::vector<Slot> old(std::max(kFirstCapacity, slots_.size() * 2));
    // After the swap, slots_ is the new larger, empty table and old holds the pairs; size_
    // restarts because Add counts them again.
    old.swap(slots_);
    size_ = 0;
    for (const Slot& slot : old) {
        if (slot.key != 0)
            Add(slot.key, slot.entry);
    }
}
