#pragma once

namespace lumbrel
{
/** frame[j] = ring[(oldest + j) mod n] * window[j]: a ring of n samples from its oldest, windowed.
    Runs on the machine's widest instructions; each sample is the same product as in scalar code. */
void windowFromRing (const float* ring, int oldest, const float* window, float* frame, int n) noexcept;

/** ring[(start + j) mod n] += frame[j] * window[j] * scale: a windowed frame added into a ring. */
void overlapAddToRing (const float* frame, const float* window, float scale, float* ring, int start, int n) noexcept;

/** Two rings windowFromRing's way into one frame of pairs: pair[2j] from `first`, pair[2j + 1]
    from `second`, each the same product as windowFromRing's. */
void windowPairFromRings (const float* first, const float* second, int oldest, const float* window, float* pair, int n) noexcept;

/** A frame of pairs overlapAddToRing's way into two rings: pair[2j] into `first`,
    pair[2j + 1] into `second`. */
void overlapAddPairToRings (const float* pair, const float* window, float scale, float* first, float* second, int start,
                            int n) noexcept;

/** out[i] = in[i] * gain[i]. */
void scaleInto (const float* in, const float* gain, float* out, int count) noexcept;

/** A stereo stretch into the two input rings, times the gain: as it is, or as mid
    (l + r) / 2 and side (l - r) / 2. */
void stereoInto (const float* left, const float* right, const float* gain, bool midSide, float* first, float* second,
                 int count) noexcept;

/** The two output rings out to a stereo stretch, as they are or decoded from mid and side,
    each ring cell cleared for the next overlap-add. */
void stereoOutOf (float* first, float* second, bool midSide, float* left, float* right, int count) noexcept;

/** The sums over a stretch of (l + r)^2 and of (l - r)^2, in float lanes. */
void sumAndDifferencePower (const float* left, const float* right, int count, double& sumPower, double& differencePower) noexcept;
} // namespace lumbrel
