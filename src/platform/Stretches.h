#pragma once
// Large inputs are worked through in stretches by several threads: how many
// stretches, and running them.
#include <cstddef>
#include <functional>

// One stretch per StretchSize units of Size, at least one, at most one per core
// and never more than eight.
std::size_t StretchCount(std::size_t Size, std::size_t StretchSize);

// Body(k) for every k below Count: on the calling thread when there is one
// stretch, otherwise on a thread each, all joined before it returns.
void RunStretches(std::size_t Count, const std::function<void(std::size_t)>& Body);
