#pragma once

#include <cstdint>

namespace lumbrel
{
/** Tells whether the sidechain carries a signal. A host that must connect every port (LV2)
    feeds digital silence into a sidechain that nothing is routed to, and so does a send that
    leads nowhere: a sidechain whose samples were all exactly zero for the last second counts
    as no signal, so the editor can say so. */
struct SidechainSignal
{
    int64_t holdSamples = 48000;   // one second
    int64_t silentSamples = 48000; // a new sidechain has carried nothing yet

    void prepare (double sampleRate) noexcept;

    /** Looks at one block of the sidechain channels (none when no sidechain is connected) and
        returns true while a sample other than zero arrived within the last second. */
    bool update (const float* const* channels, int numChannels, int numSamples) noexcept;
};
} // namespace lumbrel
