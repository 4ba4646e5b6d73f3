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

/** Display data for the editor, on the grid F(j) = 20 * 1000^(j/255) Hz: the latest frame's
    display, published every frame, or only for the frames readers ask for (askForDisplay()).
    Each value is an independent atomic: a reader may see parts of two successive frames. */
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

    /** A reader that reads at its own pace (the editor, at its refresh rate) asks for the
        display it reads next. From the first request on, the engine builds the display only in
        the first frame after each request, since frames nobody reads cost the audio thread a
        build each: at 48 kHz a hop is 10.7 ms and the editor looks every 25 ms. Silence, which
        costs no build, is still published every frame, and so is the first frame of sound
        after it. Any thread. */
    void askForDisplay() const noexcept
    {
        paced.store (true, std::memory_order_relaxed);
        asked.store (true, std::memory_order_release);
    }

    /** Whether this frame builds and publishes the display: always for readers that never
        asked, once per request for those that do. Audio thread. */
    bool takeRequest() noexcept
    {
        return ! paced.load (std::memory_order_relaxed) || asked.exchange (false, std::memory_order_acq_rel);
    }

private:
    // A reader's requests, not the display: asked for through the const snapshot readers hold.
    mutable std::atomic<bool> paced { false }, asked { false };
};
} // namespace lumbrel
