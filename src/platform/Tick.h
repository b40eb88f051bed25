#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start, wrapping like a 32-bit tick counter.
std::uint32_t GetTickCount();
