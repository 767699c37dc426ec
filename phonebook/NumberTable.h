// Normalized telephone numbers to the entries that hold them. A flat table
// of 16-byte slots, at most three quarters full: a phone book of 100,000
// cards is looked up for every received line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TNumberTable {
public:
    // The key of a normalized number ("+49301234567", "21"); 0 for one of
    // more than kMaxKeyDigits digits, which no table holds.
    static constexpr size_t kMaxKeyDigits = 18;
    static uint64_t KeyOf(std::string_view normalized);
    // The normalized number of a key (not 0): KeyOf backwards.
    static std::string NumberOf(uint64_t key);

    // `entry` under `key` (not 0); the same pair twice is kept once.
    void Add(uint64_t key, uint32_t entry);
    // The entries under `key`, lowest first.
    std::vector<uint32_t> EntriesOf(uint64_t key) const;

    size_t Size() const { return size_; }

    // Every pair the table holds, in no particular order.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const Slot& slot : slots_) {
            if (slot.key != 0)
                visit(slot.key, slot.entry);
        }
    }

private:
    struct Slot {
        uint64_t key = 0;  // 0: empty
        uint32_t entry = 0;
    };

    size_t firstSlotOf(uint64_t key) const;
    void grow();

    std::vector<Slot> slots_;
    size_t size_ = 0;
};
