// The audio thread must not allocate: this binary counts every operator new while a
// flag is raised around processBlock.
#include "TestHelpers.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Replaces the global allocation functions with malloc and free, adding to a counter only while
// this flag is up. The test raises the flag just around each processing call, so filling buffers
// and changing parameters are not counted, and then expects the counter to be zero.
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };
} // namespace

void* operator new (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    // A request for zero bytes must still yield a valid pointer, but malloc (0) may return null,
    // which would be taken for exhausted memory below.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Forwarding to the single-object form means arrays are counted too.
void* operator new[] (std::size_t size) { return operator new (size); }
// Memory now comes from malloc, so every matching delete has to hand it back to free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace lumbrel::test;

TEST (Realtime, ProcessBlockAllocatesNothingInAnyMode)
{
    // The sidechain number is its channel count, 0 to 2, and also decides whether the parameter is
    // switched on.
    struct Case { int stereo; int sidechain; bool delta; bool bypass; };
    const Case cases[] = { { 0, 0, false, false }, { 1, 2, false, false }, { 2, 1, true, false },
                           { 0, 2, false, true }, { 1, 0, true, true } };

    for (auto c : cases)
    {
        LumbrelProcessor p;
        setLayout (p, 2, c.sidechain);
        setValue (p, "stereo", (float) c.stereo);
        setValue (p, "sidechain", c.sidechain > 0 ? 1.0f : 0.0f);
        setValue (p, "delta", c.delta ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 480);

        juce::AudioBuffer<float> block (2 + c.sidechain, 480);
        juce::MidiBuffer midi;
        juce::Random random (1);

        // Reset once per case, after preparation, so the total covers all 40 blocks.
        allocations = 0;
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < 480; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);

            if (b == 20)   // a sharpness move rebuilds the spread windows in place
                setValue (p, "sharpness", 8.0f);

            counting = true;
            // Bypass cases alternate between the two entry points, so switching in both directions
            // is covered as well.
            if (c.bypass && b % 2 == 0)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
            counting = false;
        }
        EXPECT_EQ (allocations.load(), 0) << "stereo " << c.stereo << " sidechain " << c.sidechain;
    }
}
