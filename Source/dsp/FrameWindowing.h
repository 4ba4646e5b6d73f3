#pragma once

namespace lumbrel
{
/** frame[j] = ring[(oldest + j) mod n] * window[j]: a ring of n samples from its oldest, windowed.
    Runs on the machine's widest instructions; each sample is the same product as in scalar code. */
void windowFromRing (const float* ring, int oldest, const float* window, float* frame, int n) noexcept;

/** ring[(start + j) mod n] += frame[j] * window[j] * scale: a windowed frame added into a ring. */
void overlapAddToRing (const float* frame, const float* window, float scale, float* ring, int start, int n) noexcept;
} // namespace lumbrel
