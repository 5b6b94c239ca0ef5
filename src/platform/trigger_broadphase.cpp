#include "platform/trigger_broadphase.hpp"

#include <cmath>

namespace vl {

namespace {
// Cells per box at most (a sparse scene gets bigger cells instead).
constexpr std::size_t kCellsPerBox = 4;
constexpr int kMaxCellsPerSide = 1 << 12;
// A small box stays a little under a cell, so rounding in the cell sums
// never files two touching boxes two cells apart.
constexpr float kSmall = 0.99f;
}  // namespace

int TriggerBroadphase::cellX(float x) const {
    const float f = (x - ox_) * inv_;
    return f <= 0 ? 0 : f >= static_cast<float>(nx_ - 1) ? nx_ - 1 : static_cast<int>(f);
}

int TriggerBroadphase::cellY(float y) const {
    const float f = (y - oy_) * inv_;
    return f <= 0 ? 0 : f >= static_cast<float>(ny_ - 1) ? ny_ - 1 : static_cast<int>(f);
}

void TriggerBroadphase::reserve(std::size_t n) {
    items_.reserve(n);
    byCell_.reserve(n);
    sizes_.reserve(n);
    cellOf_.reserve(n);
    sorted_.reserve(n);
    big_.reserve(n);
    start_.reserve(kCellsPerBox * n + 17);  // the most cells sort() lays out, and one
}

void TriggerBroadphase::sort() {
    big_.clear();
    sorted_.clear();
    const std::size_t n = items_.size();
    nx_ = ny_ = 0;
    start_.assign(1, 0);
    if (n == 0) return;
    sizes_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Box& b = items_[i].box;
        sizes_[i] = std::max(b.hix - b.lox, b.hiy - b.loy);
    }
    // The cell fits nine boxes in ten; the rest are big.
    auto fit = sizes_.begin() + static_cast<std::ptrdiff_t>((n * 9) / 10);
    std::nth_element(sizes_.begin(), fit, sizes_.end());
    cell_ = std::max(*fit / kSmall * 1.001f, 1e-3f);
    float lox = 0, loy = 0, hix = 0, hiy = 0;
    // Widen the cell until the grid over the small boxes is no bigger than
    // a few cells per box (boxes far apart would otherwise ask for a grid
    // the size of the world).
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool any = false;
        std::size_t small = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Box& b = items_[i].box;
            if (std::max(b.hix - b.lox, b.hiy - b.loy) > kSmall * cell_) continue;
            ++small;
            if (!any) {
                lox = b.lox, loy = b.loy, hix = b.lox, hiy = b.loy;
                any = true;
            }
            lox = std::min(lox, b.lox);
            loy = std::min(loy, b.loy);
            hix = std::max(hix, b.lox);
            hiy = std::max(hiy, b.loy);
        }
        if (!any) break;
        const double cx = std::floor((hix - lox) / cell_) + 1,
                     cy = std::floor((hiy - loy) / cell_) + 1;
        const double limit = static_cast<double>(kCellsPerBox * small + 16);
        if (cx * cy <= limit && cx <= kMaxCellsPerSide && cy <= kMaxCellsPerSide) {
            nx_ = static_cast<int>(cx);
            ny_ = static_cast<int>(cy);
            break;
        }
        cell_ *= static_cast<float>(std::max(2.0, std::sqrt(cx * cy / limit)));
    }
    if (nx_ == 0) {  // no small boxes, or none that fit a grid: all are big
        for (std::size_t i = 0; i < n; ++i) big_.push_back(static_cast<std::uint32_t>(i));
        sortBig();
        return;
    }
    ox_ = lox;
    oy_ = loy;
    inv_ = 1.0f / cell_;
    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    start_.assign(cells + 1, 0);
    cellOf_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Box& b = items_[i].box;
        if (std::max(b.hix - b.lox, b.hiy - b.loy) > kSmall * cell_) {
            cellOf_[i] = ~0u;
            big_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        const std::uint32_t c = static_cast<std::uint32_t>(cellY(b.loy) * nx_ + cellX(b.lox));
        cellOf_[i] = c;
        ++start_[c + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    // Filled from the back, so each cell keeps the boxes' order; each
    // cell's end count-downs to its start, one slot along.
    const std::uint32_t total = start_[cells];
    sorted_.resize(total);
    for (std::size_t i = n; i-- > 0;) {
        const std::uint32_t c = cellOf_[i];
        if (c != ~0u) sorted_[--start_[c + 1]] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t c = 0; c < cells; ++c) start_[c] = start_[c + 1];
    start_[cells] = total;
    byCell_.resize(total);
    for (std::uint32_t k = 0; k < total; ++k) byCell_[k] = items_[sorted_[k]];
    sortBig();
}

void TriggerBroadphase::sortBig() {
    std::sort(big_.begin(), big_.end(), [this](std::uint32_t a, std::uint32_t b) {
        const float la = items_[a].box.lox, lb = items_[b].box.lox;
        return la < lb || (la == lb && a < b);
    });
}

}  // namespace vl
