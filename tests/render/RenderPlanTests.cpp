// The render's steps in-process: what openAudio makes of a file and what planOutput chooses
// for each output name, without running the command.
#include "OutputPlan.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"
#include "support/RenderToolRun.h"

using namespace lumbrel;
using namespace lumbrel::test;

// Adds nothing to ToolFolder; it gives these tests a suite name of their own.
class RenderPlan : public ToolFolder
{
};

// The input is called "in" whatever its format, so an output name without an extension leaves only
// the input's content to go by: AIFF stays AIFF, while Ogg Vorbis goes to WAV.
TEST_F (RenderPlan, TheOutputsNameChoosesTheContainerAndTheDepthThatHoldsEveryBit)
{
    struct Case
    {
        int input; // libsndfile format of the input
        const char* output;
        render::FileKind kind;
        render::SampleFormat format;
        // True for the MP3 and Opus rows. Float to FLAC leaves it false and is reported through a
        // note instead.
        bool lossy;
        const char* says; // a note, or the refusal; nullptr: neither
    };
    using K = render::FileKind;
    // The last two rows expect planOutput to throw, so their kind and format are not compared.
    const Case cases[] = {
        { SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.wav", K::wav, { 24, false }, false, nullptr },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "o.flac", K::flac, { 8, false }, false, nullptr },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_32, "o.caf", K::caf, { 32, false }, false, nullptr },
        { SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", K::flac, { 24, false }, false, "32-bit float samples written as 24-bit integer FLAC" },
        { SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "o.w64", K::w64, { 64, true }, false, "processed at 32-bit float precision" },
        { SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "o", K::aiff, { 16, false }, false, nullptr },
        { SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.aifc", K::aifc, { 16, false }, false, nullptr },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.mp3", K::mp3, { 32, true }, true, nullptr },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.opus", K::opus, { 32, true }, true, nullptr },
        { SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o", K::wav, { 32, true }, false, nullptr },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_32, "o.flac", K::flac, {}, false, "cannot write FLAC at 32 bits without losing bits" },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.m4a", K::wav, {}, false, "cannot write .m4a files" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.input) + " -> " + c.output);
        ASSERT_TRUE (writeSound (file ("in"), c.input, 2, 48000, loudNoise (2, 4800, 0.5)));
        // Opened outside the try: a Failure thrown here fails the test instead of passing for a
        // refusal by planOutput.
        const auto input = render::openAudio (file ("in"), "input");
        try
        {
            const auto plan = render::planOutput (file (c.output), input);
            EXPECT_EQ (plan.kind, c.kind);
            EXPECT_EQ (plan.format.bits, c.format.bits);
            EXPECT_EQ (plan.format.isFloat, c.format.isFloat);
            EXPECT_EQ (plan.lossy, c.lossy);
            const auto notes = plan.notes.joinIntoString ("; ");
            if (c.says != nullptr)
                EXPECT_TRUE (notes.contains (c.says)) << notes;
            else
                EXPECT_TRUE (notes.isEmpty()) << notes;
        }
        catch (const render::Failure& e)
        {
            // A throw passes only in a row that expects its words; where says is nullptr it is a
            // failure.
            EXPECT_TRUE (c.says != nullptr && juce::String (e.what()).contains (c.says)) << e.what();
        }
    }
}

TEST_F (RenderPlan, AWavThatWillGrowPastFourGigabytesIsWrittenAsRf64)
{
    // A RIFF size field stops at 4 GiB: the writer chooses RF64 from the length to come,
    // since a header cannot change its kind once the audio follows it.
    struct Case
    {
        // What the writer is told to expect, not what it gets: 4800 frames are written in each
        // case.
        juce::int64 expectedFrames;
        int major;
    };
    // 4294967296 / 6 + 1 = 715827883 frames make 4294967298 bytes, just past what a 32-bit size
    // can state.
    const Case cases[] = {
        { 4800, SF_FORMAT_WAV },
        { (juce::int64 (1) << 32) / 6 + 1, SF_FORMAT_RF64 }, // 24-bit stereo: 6 bytes a frame
        { render::unknownLength, SF_FORMAT_WAVEX },          // RF64 that turns itself back into (extensible) WAV
    };
    ASSERT_TRUE (writeSound (file ("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, loudNoise (2, 4800, 0.5)));
    const auto input = render::openAudio (file ("in.wav"), "input");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedFrames);
        const auto plan = render::planOutput (file ("out.wav"), input);
        {
            // The writer is closed before the temporary file is committed, and the block destroys
            // both before out.wav is read back. Each case replaces the out.wav of the one before.
            render::TemporaryFile temporary (file ("out.wav"), "output");
            render::SoundFileWriter writer (temporary, plan, input, c.expectedFrames);
            std::vector<int> silence (4800, 0);
            // Both channels point at the same buffer, which is enough for silence.
            const int* channels[2] = { silence.data(), silence.data() };
            ASSERT_TRUE (writer.write (channels, 4800));
            writer.close();
            temporary.commit();
        }
        const auto written = readStored (file ("out.wav"));
        EXPECT_EQ (written.major(), c.major);
        // The length read back must be the 4800 frames written, also where 715827883 were
        // announced.
        EXPECT_EQ (written.length(), 4800);
    }
}
