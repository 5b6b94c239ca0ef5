#pragma once
// The broadphase for trigger contacts: which boxes of a set overlap, where
// at least one box of each pair belongs to a trigger.
//
// A uniform grid built afresh every tick. Triggers here are small, of much
// the same size, and nearly all of them move every tick (shots, tornadoes,
// bursts, things carried by a tween): rebuilding is one counting sort over
// the boxes, with nothing to refit or repair, and the arrays are reused from
// tick to tick, so a steady scene allocates nothing. A cell is as wide as
// nine boxes in ten; a box is filed in the cell of its lower-left corner,
// so a box no bigger than a cell can only meet boxes of its own and the
// eight cells around it, and each pair of cells is visited once (own cell,
// then the four cells above and to the right). Boxes bigger than a cell
// (walls, wide zones, the odd big trigger) stay out of the grid: each looks
// up the cells it covers, and they meet each other in a sweep along x.
// Pairs come out in an order fixed by the boxes' order and places, never by
// memory addresses.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace vl {

class TriggerBroadphase {
public:
    struct Box {
        float lox, loy, hix, hiy;
    };

    void clear() { items_.clear(); }
    // `id` comes back in the pairs; `trigger` says the box can touch solids.
    void add(const Box& b, std::uint32_t id, bool trigger) { items_.push_back({b, id, trigger}); }
    std::size_t size() const { return items_.size(); }
    // Room for a search over `n` boxes, so one over as many grows nothing.
    void reserve(std::size_t n);

    // Calls fn(idA, idB) once for every overlapping pair with a trigger in
    // it (idA from the box added first).
    template <class F>
    void findPairs(F&& fn) {
        sort();
        // Local copies: `fn` cannot be seen not to touch the members, and the
        // loops would read them again after every call.
        const Item* cell = byCell_.data();            // small boxes, cell by cell
        const std::uint32_t* added = sorted_.data();  // ... and where each was added
        const std::uint32_t* start = start_.data();
        const Item* items = items_.data();
        const int nx = nx_, ny = ny_;
        const auto report = [&fn](const Item& a, std::uint32_t i, const Item& b, std::uint32_t j) {
            if (!(a.trigger || b.trigger)) return;
            // One branch for the four sides (which way it goes is hard to
            // guess: most boxes tested only just miss or only just touch).
            if ((a.box.lox > b.box.hix) | (b.box.lox > a.box.hix) | (a.box.loy > b.box.hiy) |
                (b.box.loy > a.box.hiy))
                return;
            if (i < j)
                fn(a.id, b.id);
            else
                fn(b.id, a.id);
        };
        // Small boxes: own cell, then the half of the neighbourhood ahead.
        for (int cy = 0; cy < ny; ++cy)
            for (int cx = 0; cx < nx; ++cx) {
                const int c = cy * nx + cx;
                const std::uint32_t b0 = start[c], b1 = start[c + 1];
                if (b0 == b1) continue;
                for (std::uint32_t s = b0; s < b1; ++s)
                    for (std::uint32_t t = s + 1; t < b1; ++t)
                        report(cell[s], added[s], cell[t], added[t]);
                const int nb[4][2] = {{1, -1}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& d : nb) {
                    const int x = cx + d[0], y = cy + d[1];
                    if (x < 0 || x >= nx || y < 0 || y >= ny) continue;
                    const int o = y * nx + x;
                    const std::uint32_t o0 = start[o], o1 = start[o + 1];
                    for (std::uint32_t s = b0; s < b1; ++s)
                        for (std::uint32_t t = o0; t < o1; ++t)
                            report(cell[s], added[s], cell[t], added[t]);
                }
            }
        // Big boxes: against the small ones in the cells they reach, and
        // against each other.
        for (std::size_t k = 0; k < big_.size(); ++k) {
            const std::uint32_t i = big_[k];
            const Box& b = items[i].box;
            const int x0 = std::max(0, cellX(b.lox) - 1), x1 = std::min(nx - 1, cellX(b.hix));
            const int y0 = std::max(0, cellY(b.loy) - 1), y1 = std::min(ny - 1, cellY(b.hiy));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const int c = y * nx + x;
                    for (std::uint32_t t = start[c]; t < start[c + 1]; ++t)
                        report(items[i], i, cell[t], added[t]);
                }
            for (std::size_t l = k + 1; l < big_.size() && items[big_[l]].box.lox <= b.hix; ++l)
                report(items[i], i, items[big_[l]], big_[l]);
        }
    }

private:
    struct Item {
        Box box;
        std::uint32_t id;
        bool trigger;
    };
    // Files the small boxes by cell and sets the big ones aside, sorted
    // along x (they meet each other in a sweep).
    void sort();
    void sortBig();
    int cellX(float x) const;
    int cellY(float y) const;

    std::vector<Item> items_;
    std::vector<Item> byCell_;  // the small ones in sorted_'s order
    std::vector<float> sizes_;
    std::vector<std::uint32_t> cellOf_, start_, sorted_, big_;
    float cell_ = 1, inv_ = 1, ox_ = 0, oy_ = 0;
    int nx_ = 0, ny_ = 0;
};

}  // namespace vl
