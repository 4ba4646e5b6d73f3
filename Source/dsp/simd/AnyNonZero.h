#pragma once

namespace lumbrel
{
/** Whether any of x[0], …, x[count - 1] is not exactly zero. Silence is the common case on
    the rings and the sidechain, so the whole stretch is tested in eight independent lanes,
    a form the compiler vectorises, rather than stopping at the first sound. */
inline bool anyNonZero (const float* x, int count) noexcept
{
    constexpr int lanes = 8;
    int sound[lanes] = {};
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        for (int k = 0; k < lanes; ++k)
            sound[k] |= x[i + k] != 0.0f ? 1 : 0;
    int any = 0;
    for (; i < count; ++i)
        any |= x[i] != 0.0f ? 1 : 0;
    for (int k = 0; k < lanes; ++k)
        any |= sound[k];
    return any != 0;
}
} // namespace lumbrel
