/*
 * Splits work by size and core count, then runs the stretches side by side.
 */
#include "platform/Stretches.h"

#include <algorithm>
#include <thread>
#include <vector>

std::size_t StretchCount(std::size_t Size, std::size_t StretchSize)
{
    // hardware_concurrency may answer 0 when the count is unknown; clamp needs an upper bound of
    // at least 1.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Rounds down: 20 units in stretches of 8 give 2.
    return std::clamp<std::size_t>(Size / std::max<std::size_t>(StretchSize, 1), 1, std::min<std::size_t>(8, cores));
}

void RunStretches(std::size_t Count, const std::function<void(std::size_t)>& Body)
{
    if (Count <= 1) {
        if (Count == 1)
            Body(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(Count);
    for (std::size_t k = 0; k < Count; ++k)
        threads.emplace_back(Body, k);
    for (auto& t : threads)
        t.join();
}
