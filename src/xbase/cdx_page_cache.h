// The decoded pages an index file keeps in memory, by page offset. Look-ups go through a
// table indexed by page number (one memory access, no hashing); entries live in a deque, so
// a reference stays valid while other pages are added, and an evicted entry's slot is reused.
// Eviction is a clock sweep run between operations: each entry ages once per pass of the
// hand and goes when it has not been used for as many passes as the caller allows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace xbase::cdx
{

template <class T> class PageCache
{
  public:
    using value_type = std::pair<uint32_t, T>;
    using iterator = value_type *;

    explicit PageCache(uint32_t pageSize) : pageSize_(pageSize) {}

    iterator end() const { return nullptr; }
    size_t size() const { return live_; }
    size_t count(uint32_t page) const { return slotOf(page) != kNone; }

    // The entry of `page`, or end(); a hit counts as a use.
    iterator find(uint32_t page)
    {
        const uint32_t s = slotOf(page);
        if (s == kNone) return nullptr;
        Slot &slot = slots_[s];
        slot.age = 0;
        return &slot.entry;
    }

    // Adds an absent page with a default value.
    T &add(uint32_t page)
    {
        const size_t i = page / pageSize_;
        if (i >= index_.size()) {
            // Pages lie below 4 GB: the table never needs more entries than that holds.
            const size_t most = std::max(i + 1, (size_t{1} << 32) / pageSize_);
            index_.resize(std::min(std::max(i + 1, index_.size() * 2), most), kNone);
        }
        uint32_t s;
        if (!free_.empty()) {
            s = free_.back();
            free_.pop_back();
        } else {
            s = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot &slot = slots_[s];
        slot.entry.first = page;
        slot.used = true;
        slot.age = 0;
        index_[i] = s;
        ++live_;
        return slot.entry.second;
    }

    void erase(uint32_t page)
    {
        const uint32_t s = slotOf(page);
        if (s == kNone) return;
        slots_[s].used = false;
        slots_[s].entry.second = T{}; // its buffers would outlast the page by long
        index_[page / pageSize_] = kNone;
        free_.push_back(s);
        --live_;
    }

    // Forgets every page.
    void clear()
    {
        for (uint32_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].used) erase(slots_[s].entry.first);
    }

    template <class F> void forEach(F &&f)
    {
        for (Slot &slot : slots_)
            if (slot.used) f(slot.entry.first, slot.entry.second);
    }

    // Evicts until at most `limit` pages remain. lifetime(value) is how many passes of the
    // hand an unused entry survives, 0 for one that must stay (a changed page).
    template <class F> void shrinkTo(size_t limit, F &&lifetime)
    {
        // Each full turn ages every entry, so a few turns find what there is to find.
        for (size_t steps = 0, most = 8 * slots_.size(); live_ > limit && steps < most; ++steps) {
            if (hand_ >= slots_.size()) hand_ = 0;
            Slot &slot = slots_[hand_++];
            if (!slot.used) continue;
            const unsigned keep = lifetime(slot.entry.second);
            if (keep > 0 && ++slot.age > keep) erase(slot.entry.first);
        }
    }

  private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Slot {
        value_type entry{};
        bool used = false;
        uint8_t age = 0;
    };

    uint32_t slotOf(uint32_t page) const
    {
        const size_t i = page / pageSize_;
        if (i >= index_.size()) return kNone;
        const uint32_t s = index_[i];
        return s != kNone && slots_[s].entry.first == page ? s : kNone;
    }

    uint32_t pageSize_;
    std::vector<uint32_t> index_; // page number -> slot
    std::deque<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
    size_t hand_ = 0;
};

} // namespace xbase::cdx
