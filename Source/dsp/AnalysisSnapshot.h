#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace lumbrel
{
inline constexpr float silenceDb = -140.0f;
inline constexpr int displayPoints = 256;

/** Where the display's points sit, from 20 Hz to 20 kHz in equal steps of log frequency:
    `position` 0 is 20 Hz, 1 is 20 kHz. Point j is at position j / 255. */
inline float displayHz (float position) noexcept
{
    return 20.0f * std::pow (1000.0f, position);
}

/** The frequency of display point `j`: F(j) = 20 * 1000^(j/255) Hz. */
inline float displayPointHz (int j) noexcept
{
    return displayHz (static_cast<float> (j) / static_cast<float> (displayPoints - 1));
}

/** Display data published once per frame for the editor, on the grid
    F(j) = 20 * 1000^(j/255) Hz. Each value is an independent atomic: a reader may
    see parts of two successive frames. */
struct AnalysisSnapshot
{
    AnalysisSnapshot() { clear(); }

    /** Every point at the level floor with no reduction; the largest reduction and the frame
        counter stay as they are. */
    void clear() noexcept
    {
        for (auto& v : spectrumDb)
            v.store (silenceDb);
        for (auto& v : reductionDb)
            v.store (0.0f);
    }

    std::array<std::atomic<float>, displayPoints> spectrumDb;
    std::array<std::atomic<float>, displayPoints> reductionDb;
    std::atomic<float> maxReductionDb { 0.0f };
    std::atomic<int32_t> frameCounter { 0 };

    /** Whether anyone reads this snapshot; on unless its owner clears it, from any thread,
        while no reader is attached. While it is false the engine neither builds nor publishes
        the display, which changes no sample; the first frame after it is set again publishes
        a whole one. */
    std::atomic<bool> watched { true };
};
} // namespace lumbrel
