// What lumbrel-render writes when the settings change the sound and when they do not: the
// processed samples, every one of them, or the input bit for bit; never a mix of the two.
#include "support/RenderToolRun.h"

#include <sys/stat.h>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// At the 48000 Hz used throughout, this is half a second per channel; an interleaved stereo buffer
// therefore holds 48000 values.
constexpr int frames = 24000;

// Turns a stored 32-bit code into a sample value with full scale at 1.0. Integer codes are scaled
// by 2^31 whatever the file's depth, so 1073741824 gives 0.5.
double sampleValue (const StoredAudio& a, int ch, int i)
{
    const int code = a.codes[static_cast<size_t> (ch)][static_cast<size_t> (i)];
    if (! a.isFloat)
        return code / 2147483648.0;
    // For float files the int only carries the bit pattern of the sample. Copying the bytes
    // recovers it, where a numeric conversion would give a meaningless large number.
    float f;
    std::memcpy (&f, &code, sizeof f);
    return f;
}

/** A fade from full scale to silence over the whole file, on both channels. */
std::vector<double> fade (double from)
{
    std::vector<double> samples (2 * frames);
    // The fixed seed gives the same noise on each run, so a failing sample can be found again.
    juce::Random random (3);
    // One random value goes to both channels, under an envelope that falls with the sixth power:
    // halfway, at i = 12000, it is 0.5^6, about 0.016 of `from`. Much of the file is thus very
    // quiet, where a small gain moves a sample by less than one step.
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t> (2 * i)] = samples[static_cast<size_t> (2 * i + 1)] = from * std::pow (1.0 - static_cast<double> (i) / frames, 6.0) * (random.nextDouble() * 2.0 - 1.0);
    return samples;
}

/** Writes `samples` with the given depth, patched to claim `claimedBits` in its COMM chunk:
    a 12- or 20-bit AIFF, whose samples sit left-justified in 16 or 24 bits. */
void writeAiffOfDepth (const juce::File& file, int containerBits, int claimedBits, const std::vector<double>& samples)
{
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on
    // after it.
    ASSERT_TRUE (writeSound (file, SF_FORMAT_AIFF | subtypeFor (containerBits, false), 2, 48000, samples, claimedBits));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    auto* b = static_cast<char*> (bytes.getData());
    const auto comm = std::search (b, b + bytes.getSize(), "COMM", "COMM" + 4) - b;
    // The offset counts from the chunk name: 4 bytes of name, 4 of chunk size, 2 of channels and 4
    // of frame count make 14. The claimed depths fit in the low byte, so the high one is zero.
    b[comm + 14] = 0; // the sample size, big-endian, after channels and frame count
    b[comm + 15] = static_cast<char> (claimedBits);
    file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

class RenderExactness : public ToolFolder
{
};

TEST_F (RenderExactness, SettingsThatChangeTheSoundChangeEverySampleAndOnesThatDoNotChangeNone)
{
    struct Case
    {
        const char* what;
        WavFormat format;
        double level;
        juce::StringArray options;
        double gain; // 0: the output is the input bit for bit
    };
    // The bypass case also asks for +12 dB, so it fails if the output gain is still applied while
    // bypassed.
    const Case cases[] = {
        { "a fade at -0.1 dB", { 2, 48000, 24 }, 0.9, { "--set", "depth=0", "--set", "output=-0.1dB" }, std::pow (10.0, -0.1 / 20.0) },
        { "-150 dBFS float raised 24 dB", { 2, 48000, 32, true }, std::pow (10.0, -150.0 / 20.0), { "--set", "depth=0", "--set", "output=24dB" }, std::pow (10.0, 24.0 / 20.0) },
        { "bypassed", { 2, 48000, 24 }, 0.9, { "--set", "bypass=on", "--set", "output=12dB" }, 0.0 },
        { "depth 0", { 2, 48000, 16 }, 0.9, { "--set", "depth=0" }, 0.0 },
        { "mix 0", { 2, 48000, 32, true }, 0.9, { "--set", "mix=0" }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeWav (file ("in.wav"), c.format, fade (c.level));
        juce::StringArray args { "in.wav", "out.wav" };
        args.addArray (c.options);
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The input is read back from disk too, so rounding done when it was written is not
        // counted as an error of the render.
        const auto source = readStored (file ("in.wav")), rendered = readStored (file ("out.wav"));
        ASSERT_EQ (rendered.length(), source.length());
        // The exact comparison is sound because 0.0 is a marker written in the table, not a
        // computed gain.
        if (c.gain == 0.0)
        {
            EXPECT_TRUE (rendered.codes == source.codes) << "not the input, bit for bit";
            continue;
        }
        // Every sample is the processed one: within a step of the input times the gain.
        const double step = c.format.isFloat ? 1e-6 : std::ldexp (1.0, 1 - c.format.bits);
        int untouched = 0, wrong = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const double in = sampleValue (source, ch, i), out = sampleValue (rendered, ch, i);
                const double expected = in * c.gain;
                // An unchanged sample counts only where the gain should have moved it by more than
                // a step. At -0.1 dB a 24-bit sample of 0.5 should drop by about 0.0057, so
                // getting 0.5 back is a fault; one of 0.000001 should move by about 1e-8, under
                // the step of 1.2e-7, and may stay.
                untouched += in != 0.0 && out == in && std::abs (expected - in) > step ? 1 : 0;
                // The tolerance is the larger of just over one step and a ten-thousandth of the
                // expected value. For 24 bits the step decides below about 0.0012; at 0.5 the
                // relative part allows 0.00005.
                wrong += std::abs (out - expected) > std::max (step * 1.01, std::abs (expected) * 1e-4) ? 1 : 0;
            }
        EXPECT_EQ (untouched, 0) << "samples written back as they were, though the settings change them";
        EXPECT_EQ (wrong, 0);
    }
}

TEST_F (RenderExactness, ANonFiniteSampleIsReportedAndChangesNothingElse)
{
    struct Case
    {
        const char* what;
        juce::StringArray options;
        bool bypassed;
    };
    const Case cases[] = {
        { "bypassed", { "--set", "bypass=on" }, true },
        { "at -1 dB", { "--set", "depth=0", "--set", "output=-1dB" }, false },
    };
    auto samples = loudNoise (2, frames, 0.5);
    // Samples are interleaved, so index 2 * 10000 is frame 10000 of the first channel, and the + 3
    // below is frame 10001 of the second. The warning counts frames from 0 but channels from 1.
    samples[2 * 10000] = std::numeric_limits<double>::quiet_NaN();
    samples[2 * 10000 + 3] = std::numeric_limits<double>::infinity();
    writeWav (file ("in.wav"), { 2, 48000, 32, true }, samples);
    const auto source = readStored (file ("in.wav"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args { "in.wav", "out.wav" };
        args.addArray (c.options);
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.contains ("warning: 2 input samples are not finite numbers (the first at sample 10000, channel 1)")) << run.err;

        const auto rendered = readStored (file ("out.wav"));
        if (c.bypassed)
        {
            // Comparing integer codes matters here: as floats, a NaN would not equal itself.
            EXPECT_TRUE (rendered.codes == source.codes) << "not the input, bit for bit";
            continue;
        }
        // The samples around them are processed, not silenced (a transform frame is 40 ms).
        int silenced = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 9000; i < 11000; ++i)
                silenced += i != 10000 && i != 10001 && sampleValue (rendered, ch, i) == 0.0 ? 1 : 0;
        EXPECT_EQ (silenced, 0);
    }
}

TEST_F (RenderExactness, AFiniteSampleFarPastAnySoundIsTreatedAsANonFiniteOne)
{
    // A NaN in its place is given to the engine as silence: the reference.
    auto samples = loudNoise (2, frames, 0.5);
    samples[2 * 10000] = std::numeric_limits<double>::quiet_NaN();
    writeWav (file ("nan.wav"), { 2, 48000, 32, true }, samples);
    // The renders compared with this one use the same options, so the replaced sample is the only
    // difference between them.
    ASSERT_EQ (runTool (folder, { "nan.wav", "nan-out.wav", "-q", "--set", "stereo=L / R" }).exitCode, 0);
    const auto reference = readStored (file ("nan-out.wav"));

    struct Case
    {
        double value;
        bool farPast;
    };
    // +120 dBFS is an amplitude of 10^6. 2e6 lies just above it at about +126 dB and 1e5 below it
    // at +100 dB; the negative value checks that magnitude counts, not sign.
    const Case cases[] = { { 1e38, true }, { -1e38, true }, { 1e10, true }, { 2e6, true }, { 1e5, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        samples[2 * 10000] = c.value;
        writeWav (file ("in.wav"), { 2, 48000, 32, true }, samples);
        const auto run = runTool (folder, { "in.wav", "out.wav", "-q", "--set", "stereo=L / R" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // Comparing with `farPast` checks both ways: the warning must appear for the far samples,
        // even with -q, and must be absent for 1e5.
        EXPECT_EQ (run.err.contains ("warning: 1 input samples lie beyond +120 dBFS, far past any sound (the first at sample 10000, "
                                     "channel 1): processed as silence"),
                   c.farPast)
            << run.err;
        if (! c.farPast)
            continue;
        const auto rendered = readStored (file ("out.wav"));
        EXPECT_TRUE (rendered.codes == reference.codes) << "not processed as a NaN there is";

        // This run overwrites out.wav, which is fine because the processed result has already been
        // read and compared.
        const auto bypassed = runTool (folder, { "in.wav", "out.wav", "--set", "bypass=on" });
        ASSERT_EQ (bypassed.exitCode, 0) << bypassed.err;
        EXPECT_TRUE (bypassed.err.contains ("far past any sound (the first at sample 10000, channel 1): written back as they were"))
            << bypassed.err;
        EXPECT_TRUE (readStored (file ("out.wav")).codes == readStored (file ("in.wav")).codes) << "not the input, bit for bit";
    }
}

TEST_F (RenderExactness, TwelveAndTwentyBitAiffFilesComeBackBitForBit)
{
    struct Case
    {
        int container, claimed;
        const char* out;
    };
    const Case cases[] = { { 16, 12, "out.wav" }, { 24, 20, "out.wav" }, { 24, 20, "out.flac" }, { 16, 12, "out.aiff" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.claimed) + " bits to " + c.out);
        writeAiffOfDepth (file ("in.aiff"), c.container, c.claimed, loudNoise (2, frames, 0.5));
        const auto run = runTool (folder, { "in.aiff", c.out, "--set", "bypass=on" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto source = readStored (file ("in.aiff")), rendered = readStored (file (c.out));
        ASSERT_EQ (source.length(), frames);
        // The output takes the depth of the container, not the claimed one: a 20-bit input comes
        // out as 24 bits.
        EXPECT_EQ (rendered.bits, static_cast<unsigned> (c.container));
        EXPECT_TRUE (rendered.codes == source.codes) << "not the input, bit for bit";
        int silent = 0;
        // Equal codes alone would also pass if both files were read as silence, so zeros are
        // counted: fewer than 240 of the 24000 samples in the first channel may be zero.
        for (int code : rendered.codes[0])
            silent += code == 0 ? 1 : 0;
        EXPECT_LT (silent, frames / 100) << "came out as silence";
    }
}

TEST_F (RenderExactness, AReplacedOutputKeepsItsModeAndABatchNeverReplacesAnInput)
{
    writeWav (file ("in.wav"), {}, loudNoise (2, frames));
    // The old output has only 100 frames, so the length check further down proves that it was
    // replaced.
    writeWav (file ("out.wav"), {}, loudNoise (2, 100));
    ASSERT_EQ (::chmod (file ("out.wav").getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_EQ (runTool (folder, { "in.wav", "out.wav" }).exitCode, 0);
    struct stat st
    {};
    ASSERT_EQ (::stat (file ("out.wav").getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and keeps the permissions.
    EXPECT_EQ (st.st_mode & 07777, 0640u);
    EXPECT_EQ (readStored (file ("out.wav")).length(), frames);

    // An input in the output folder, under the name another input's output would take.
    file ("d1").createDirectory();
    file ("rendered").createDirectory();
    writeWav (file ("d1/a.wav"), {}, loudNoise (2, frames, 0.5, 1));
    writeWav (file ("rendered/a.wav"), {}, loudNoise (2, frames, 0.5, 2));
    const auto before = contentsOf (folder);
    // The output for d1/a.wav would be rendered/a.wav, which is the second input. The run must
    // fail and leave the folder as it was.
    const auto run = runTool (folder, { "--out-dir", "rendered", "d1/a.wav", "rendered/a.wav" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("output is the other input itself, which is never written over")) << run.err;
    EXPECT_TRUE (contentsOf (folder) == before) << "an input was replaced";
}
