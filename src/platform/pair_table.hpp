#pragma once
// A flat hash map from a 64-bit pair key to a 32-bit slot, for the physics
// contact pairs: open addressing with linear probing, deletion by shifting
// back, so lookups touch one short run of memory and a table that has
// reached its size allocates nothing more. Key 0 is reserved (empty).
#include <cstdint>
#include <vector>

namespace vl {

class PairTable {
public:
    static constexpr std::uint32_t kMissing = ~0u;

    std::uint32_t find(std::uint64_t key) const {
        if (keys_.empty()) return kMissing;
        for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return values_[i];
            if (keys_[i] == 0) return kMissing;
        }
    }
    // Adds a key not yet present.
    void insert(std::uint64_t key, std::uint32_t value) {
        if ((count_ + 1) * 2 > keys_.size()) grow();
        std::size_t i = slot(key);
        while (keys_[i] != 0) i = (i + 1) & mask_;
        keys_[i] = key;
        values_[i] = value;
        ++count_;
    }
    void erase(std::uint64_t key) {
        if (keys_.empty()) return;
        std::size_t i = slot(key);
        while (keys_[i] != key) {
            if (keys_[i] == 0) return;
            i = (i + 1) & mask_;
        }
        // Shift the rest of the run back over the hole.
        for (std::size_t j = (i + 1) & mask_; keys_[j] != 0; j = (j + 1) & mask_) {
            const std::size_t home = slot(keys_[j]);
            // Leave j where it is when its home lies in (i, j] (cyclically).
            if (i <= j ? (i < home && home <= j) : (i < home || home <= j)) continue;
            keys_[i] = keys_[j];
            values_[i] = values_[j];
            i = j;
        }
        keys_[i] = 0;
        --count_;
    }
    std::size_t size() const { return count_; }
    void clear() {
        std::fill(keys_.begin(), keys_.end(), 0);
        count_ = 0;
    }

private:
    std::size_t slot(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }
    void grow() {
        const std::size_t cap = keys_.empty() ? 64 : keys_.size() * 2;
        std::vector<std::uint64_t> keys(cap, 0);
        std::vector<std::uint32_t> values(cap, 0);
        keys.swap(keys_);
        values.swap(values_);
        mask_ = cap - 1;
        shift_ = 64;
        for (std::size_t c = cap; c > 1; c >>= 1) --shift_;
        count_ = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != 0) insert(keys[i], values[i]);
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t count_ = 0, mask_ = 0;
    unsigned shift_ = 64;
};

}  // namespace vl
