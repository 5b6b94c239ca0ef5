#pragma once
// A flat hash map from a 64-bit pair key to a 32-bit slot, for the physics
// contact pairs: open addressing with linear probing, deletion by shifting
// back, so lookups touch one short run of memory and a table that has
// reached its size allocates nothing more. Key 0 is reserved (empty).
//
// A slot is 12 bytes and the table fills up to three quarters before it
// doubles: with tens of thousands of touching pairs (every one looked up
// every tick) the table is what falls out of cache first, and linear
// probes stay short at that load.
#include <cstdint>
#include <vector>

namespace vl {

class PairTable {
public:
    static constexpr std::uint32_t kMissing = ~0u;

    std::uint32_t find(std::uint64_t key) const {
        if (slots_.empty()) return kMissing;
        for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
            const std::uint64_t k = slots_[i].key();
            if (k == key) return slots_[i].value;
            if (k == 0) return kMissing;
        }
    }
    // Asks for the slot `key` starts at and the one after it ahead of a
    // find (a hint only): a slot may straddle two cache lines, and a probe
    // that goes past its first slot mostly stops at the next.
    void prefetch(std::uint64_t key) const {
#if defined(__GNUC__) || defined(__clang__)
        if (slots_.empty()) return;
        const Slot* s = &slots_[slot(key)];
        __builtin_prefetch(s);
        __builtin_prefetch(reinterpret_cast<const char*>(s) + 2 * sizeof(Slot) - 1);
#else
        (void)key;
#endif
    }
    // Adds a key not yet present.
    void insert(std::uint64_t key, std::uint32_t value) {
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        std::size_t i = slot(key);
        while (slots_[i].key() != 0) i = (i + 1) & mask_;
        slots_[i].set(key, value);
        ++count_;
    }
    void erase(std::uint64_t key) {
        if (slots_.empty()) return;
        std::size_t i = slot(key);
        while (slots_[i].key() != key) {
            if (slots_[i].key() == 0) return;
            i = (i + 1) & mask_;
        }
        // Shift the rest of the run back over the hole.
        for (std::size_t j = (i + 1) & mask_; slots_[j].key() != 0; j = (j + 1) & mask_) {
            const std::size_t home = slot(slots_[j].key());
            // Leave j where it is when its home lies in (i, j] (cyclically).
            if (i <= j ? (i < home && home <= j) : (i < home || home <= j)) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].set(0, 0);
        --count_;
    }
    std::size_t size() const { return count_; }
    // Room for `n` keys: a table that holds no more grows nothing.
    void reserve(std::size_t n) {
        while (n * 4 > slots_.size() * 3) grow();
    }
    void clear() {
        for (Slot& s : slots_) s.set(0, 0);
        count_ = 0;
    }

private:
    std::size_t slot(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }
    void grow() {
        const std::size_t cap = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<Slot> old(cap);
        old.swap(slots_);
        mask_ = cap - 1;
        shift_ = 64;
        for (std::size_t c = cap; c > 1; c >>= 1) --shift_;
        count_ = 0;
        for (const Slot& s : old)
            if (s.key() != 0) insert(s.key(), s.value);
    }

    struct Slot {  // key and value side by side: one cache line per probe, nearly always
        std::uint32_t lo = 0, hi = 0, value = 0;
        std::uint64_t key() const { return (std::uint64_t(hi) << 32) | lo; }
        void set(std::uint64_t k, std::uint32_t v) {
            lo = static_cast<std::uint32_t>(k);
            hi = static_cast<std::uint32_t>(k >> 32);
            value = v;
        }
    };
    static_assert(sizeof(Slot) == 12);
    std::vector<Slot> slots_;
    std::size_t count_ = 0, mask_ = 0;
    unsigned shift_ = 64;
};

}  // namespace vl
