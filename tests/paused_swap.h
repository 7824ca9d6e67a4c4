// Another instance replacing tables through the journalled swap, stopped before one step of
// it while this process opens, scans or recovers the same folder: the tests that a recovery
// keeps its hands off a swap still in progress.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "core/table_swap.h"
#include "xbase/dbf_test_util.h"

namespace paused_swap
{

struct Outcome {
    bool paused = false;  // the child reached the step (a swap has fewer steps than asked)
    bool swapped = false; // what the child's swap returned
};

// Runs `swap` in a child process held before its step number `step` (0: the journal) until
// `meanwhile` has run here.
inline Outcome run(int step, const std::function<bool()> &swap, const std::function<void()> &meanwhile)
{
    dbftest::Child child([&](const dbftest::Child::Channel &channel) {
        int n = 0;
        core::setTableSwapHook([&](std::string_view) {
            if (n++ == step) {
                channel.send('p');
                channel.receive();
            }
            return true;
        });
        channel.send(swap() ? 't' : 'f');
        return 0;
    });
    Outcome outcome;
    char c = child.channel().receive();
    outcome.paused = c == 'p';
    if (outcome.paused) {
        meanwhile();
        child.channel().send('g');
        c = child.channel().receive();
    }
    child.wait();
    outcome.swapped = c == 't';
    return outcome;
}

// Every step of the swap in turn: `prepare` sets the folder up, the child swaps, held at the
// step while `meanwhile` runs, and `check` judges the folder by what the child's swap
// returned. Returns the number of steps the child was held at.
inline int eachStep(const std::function<void()> &prepare, const std::function<bool()> &swap,
                    const std::function<void()> &meanwhile, const std::function<void(bool swapped)> &check)
{
    for (int step = 0; step < 64; ++step) {
        SCOPED_TRACE(::testing::Message() << "held before step " << step);
        prepare();
        const Outcome outcome = run(step, swap, meanwhile);
        check(outcome.swapped);
        if (!outcome.paused) return step;
    }
    return 64;
}

} // namespace paused_swap
