// lumbrel-render, run as a user runs it: as a separate program on real files.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace
{
// What one run of the program left behind. An exitCode of -1 with the text "could not start" comes
// from runRender itself, when the process could not be launched.
struct Result
{
    int exitCode;
    juce::String output;
};

// Blocks until the program has finished, then returns its exit code with stdout and stderr merged
// into one trimmed text, so the tests can look for a message without caring which stream carried
// it.
Result runRender (const juce::StringArray& args)
{
    juce::StringArray command { LUMBREL_RENDER_BINARY };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    // Reading comes before waiting: a child that fills its output pipe stalls until somebody
    // drains it, and would then never exit. The 60 second limit therefore only starts once the
    // output has ended.
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    // A debug build of JUCE announces its version first; that line is not ours.
    juce::StringArray lines;
    lines.addLines (text);
    // Goes backwards so that removing a line does not shift the indices still to be visited.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("JUCE v"))
            lines.remove (i);
    return { static_cast<int> (process.getExitCode()), lines.joinIntoString ("\n").trim() };
}

/** Writes `audio` through libsndfile, in the container the name's extension says, with
    integer samples of `bits`. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // The comparison is case-sensitive, and an extension other than .flac or .aiff gives a WAV. In
    // the same way, a depth other than 16 or 24 is written as 32.
    const auto extension = file.getFileExtension();
    const int major = extension == ".flac" ? SF_FORMAT_FLAC : extension == ".aiff" ? SF_FORMAT_AIFF : SF_FORMAT_WAV;
    const int subtype = bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
    SF_INFO info {};
    info.samplerate = static_cast<int> (rate);
    info.channels = audio.getNumChannels();
    info.format = major | subtype;
    file.deleteFile();
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // ASSERT macros return from the function they stand in, so this helper has to return void; a
    // failure here ends writeAudio, not its caller.
    ASSERT_NE (f, nullptr) << sf_strerror (nullptr);
    // libsndfile wants the channels interleaved frame by frame, while the JUCE buffer keeps them
    // apart. The write below counts frames, not values: 20000 stereo frames are 40000 floats.
    std::vector<float> interleaved;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            interleaved.push_back (audio.getSample (ch, i));
    sf_writef_float (f, interleaved.data(), audio.getNumSamples());
    ASSERT_EQ (sf_close (f), 0);
}

// As default-constructed, with no samples and zero rate and bits, it stands for a file that could
// not be opened.
struct Loaded
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    unsigned bits = 0;
};

/** An audio file as libsndfile reads it, with the integer depth its format stores (32 for
    float). Empty if it cannot be read. */
Loaded readAudio (const juce::File& file)
{
    Loaded l;
    // The zeroed format matters: libsndfile expects it to be 0 when opening for reading, and fills
    // it in from the file's header.
    SF_INFO info {};
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return l;
    std::vector<float> interleaved (static_cast<size_t> (info.frames * info.channels));
    sf_readf_float (f, interleaved.data(), info.frames);
    sf_close (f);
    l.audio.setSize (info.channels, static_cast<int> (info.frames));
    // Undoes the interleaving: in a stereo file, channel 1 of frame 3 is at 3 * 2 + 1 = 7.
    for (int i = 0; i < l.audio.getNumSamples(); ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            l.audio.setSample (ch, i, interleaved[static_cast<size_t> (i * info.channels + ch)]);
    l.rate = info.samplerate;
    // The mask drops the container bits, so WAV, AIFF and FLAC files of one depth compare alike.
    // Whatever is not 16 or 24 bit PCM is reported as 32.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    l.bits = subtype == SF_FORMAT_PCM_16 ? 16 : subtype == SF_FORMAT_PCM_24 ? 24 : 32;
    return l;
}

// Gives each test a directory of its own, made before the body runs and deleted with its contents
// afterwards, so tests can reuse names such as in.wav without meeting each other's files.
class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; the directory itself has to be created.
        folder = juce::File::createTempFile ("lumbrel-render-test");
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Only builds a path; nothing is created on disk.
    juce::File file (const char* name) const { return folder.getChildFile (name); }

    // Short stereo noise with an impulse at a known index.
    juce::File makeInput (const char* name, double rate, int bits, int length = 20000)
    {
        juce::AudioBuffer<float> audio (2, length);
        // The fixed seed makes the same noise on every run. It stays within 0.005 of zero, so the
        // 0.9 impulse, 180 times larger, is plainly the peak.
        juce::Random random (4);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, 0.01f * (random.nextFloat() - 0.5f));
        // Only channel 0 gets the impulse, so a search for it has to look there.
        audio.setSample (0, impulseAt, 0.9f);
        auto f = file (name);
        writeAudio (f, audio, rate, bits);
        return f;
    }

    // Has to stay below the length given to makeInput, 20000 by default.
    static constexpr int impulseAt = 12345;
    juce::File folder;
};
} // namespace

TEST_F (RenderTool, KeepsLengthChannelsRateAndDepthAndRemovesTheLatency)
{
    // The cases vary container, sample rate and bit depth together, rather than trying each
    // combination.
    struct Case
    {
        const char* name;
        double rate;
        int bits;
    };
    for (auto c : { Case { "in16.wav", 44100.0, 16 }, Case { "in24.aiff", 96000.0, 24 },
                    Case { "in32.wav", 48000.0, 32 }, Case { "in24.flac", 48000.0, 24 } })
    {
        SCOPED_TRACE (c.name);
        const auto in = makeInput (c.name, c.rate, c.bits);
        const auto out = file ("out").withFileExtension (in.getFileExtension());
        const auto before = in.loadFileAsString();

        const auto result = runRender ({ in.getFullPathName(), out.getFullPathName(), "--set", "bypass=on" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        // The source is read back from disk instead of being kept from makeInput, so rounding to
        // the file's bit depth is not counted as a rendering error.
        const auto source = readAudio (in), rendered = readAudio (out);
        EXPECT_EQ (rendered.audio.getNumSamples(), source.audio.getNumSamples());
        EXPECT_EQ (rendered.audio.getNumChannels(), 2);
        EXPECT_EQ (rendered.rate, c.rate);
        EXPECT_EQ (rendered.bits, (unsigned) c.bits);
        // Bypassed, the file comes back sample for sample, within two steps of its bit depth.
        const float step = c.bits == 32 ? 1e-6f : 2.01f / static_cast<float> (1 << (c.bits - 1));
        // The largest difference over both channels at equal indices, so a shift of one sample
        // would put the 0.9 impulse against noise and fail. The limit is about 6.1e-5 at 16 bits
        // and 2.4e-7 at 24. At 32 bits the shift would overflow an int and a float cannot resolve
        // such steps, hence the fixed 1e-6.
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.audio.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (rendered.audio.getSample (ch, i) - source.audio.getSample (ch, i)));
        EXPECT_LE (worst, step);
        EXPECT_EQ (in.loadFileAsString(), before);
        // Two of the cases write out.wav; without this the later one would start with the earlier
        // one's result in place.
        out.deleteFile();
    }
}

// The same alignment check without bypass, so it covers the path that really processes the sound.
TEST_F (RenderTool, DefaultSettingsKeepAnImpulseAtItsIndex)
{
    const auto in = makeInput ("in.wav", 48000.0, 24);
    const auto out = file ("out.wav");
    ASSERT_EQ (runRender ({ in.getFullPathName(), out.getFullPathName() }).exitCode, 0);

    const auto rendered = readAudio (out);
    // Only a strictly larger sample moves the peak, so the earliest of equals wins. An unreadable
    // output leaves it at 0, which fails the comparison.
    int peak = 0;
    for (int i = 0; i < rendered.audio.getNumSamples(); ++i)
        if (std::abs (rendered.audio.getSample (0, i)) > std::abs (rendered.audio.getSample (0, peak)))
            peak = i;
    EXPECT_EQ (peak, impulseAt);
}

TEST_F (RenderTool, OptionsAndState)
{
    const auto in = makeInput ("in.wav", 48000.0, 24);
    const auto state = file ("state.bin");
    // 20000 is not a multiple of 7 (2857 * 7 = 19999), so the input does not split evenly into
    // blocks of this size.
    auto result = runRender ({ in.getFullPathName(), file ("a.wav").getFullPathName(), "--preset", "Cymbals: Ring",
                               "--set", "stereo=Mid / Side", "--set", "output=-3", "--block", "7",
                               "--save-state", state.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    ASSERT_TRUE (state.existsAsFile());

    juce::MemoryBlock block;
    state.loadFileAsData (block);
    // Gives null unless the data has the framing that JUCE's copyXmlToBinary writes, so this also
    // checks the format of the saved file.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    // Uses the child it finds without checking it, so the id must be one that the state holds.
    auto valueOf = [&] (const char* id) { return xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value"); };
    // No --set names mode or depth, so those two values show what applies besides the explicit
    // settings. The choice given as text, "Mid / Side", is stored as the number 2.
    EXPECT_EQ (valueOf ("mode"), 1.0);
    EXPECT_EQ (valueOf ("stereo"), 2.0);
    EXPECT_EQ (valueOf ("output"), -3.0);
    EXPECT_EQ (valueOf ("depth"), 10.0);

    // The saved state renders the same file as the options did.
    result = runRender ({ in.getFullPathName(), file ("b.wav").getFullPathName(), "--state", state.getFullPathName(), "--block", "7" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Compared byte for byte; both runs use blocks of 7, so that only the way the settings arrive
    // differs.
    EXPECT_TRUE (file ("a.wav").hasIdenticalContentTo (file ("b.wav")));

    EXPECT_TRUE (runRender ({ "--list-presets" }).output.contains ("Vox: Sibilance"));
    EXPECT_TRUE (runRender ({ "--list-params" }).output.contains ("highFreq"));
}

TEST_F (RenderTool, BadInputFailsWithOneLineAndWritesNothing)
{
    const auto in = makeInput ("in.wav", 48000.0, 24);
    const auto otherRate = makeInput ("sc.wav", 44100.0, 24);
    const auto notAudio = file ("notes.wav");
    notAudio.replaceWithText ("not audio");
    const auto out = file ("out.wav");
    // Compared after every case, which matters most where the input is also named as the output.
    const auto before = in.loadFileAsString();

    // A state nested far deeper than any real one: it once overflowed the parser's stack.
    const auto nested = file ("nested.bin");
    {
        // The 100000 opened tags are never closed. The text comes to 9 + 3 * 100000 = 300009
        // bytes.
        juce::MemoryOutputStream text;
        text << "<LUMBREL>";
        for (int i = 0; i < 100000; ++i)
            text << "<a>";
        // The second integer is the size of the text alone, without the zero byte that follows it.
        juce::MemoryOutputStream framed;
        framed.writeInt (0x21324356);
        framed.writeInt (static_cast<int> (text.getDataSize()));
        framed << text.getMemoryBlock();
        framed.writeByte (0);
        nested.replaceWithData (framed.getData(), framed.getDataSize());
    }

    struct Case
    {
        const char* what;
        juce::StringArray args;
        // The file that must not exist after the run. An empty File skips that check, as the case
        // whose output is the input needs, since that file does exist.
        juce::File target;
    };
    // Most cases share out.wav and nothing deletes it in between, so a case that wrongly writes it
    // makes the later ones report it too.
    const Case cases[] = {
        { "missing input", { file ("missing.wav").getFullPathName(), out.getFullPathName() }, out },
        { "unreadable input", { notAudio.getFullPathName(), out.getFullPathName() }, out },
        { "unknown preset", { in.getFullPathName(), out.getFullPathName(), "--preset", "Loud" }, out },
        { "unknown parameter", { in.getFullPathName(), out.getFullPathName(), "--set", "warmth=3" }, out },
        { "unknown choice", { in.getFullPathName(), out.getFullPathName(), "--set", "stereo=Wide" }, out },
        { "malformed value", { in.getFullPathName(), out.getFullPathName(), "--set", "depth=1-2" }, out },
        { "sidechain rate", { in.getFullPathName(), out.getFullPathName(), "--sidechain", otherRate.getFullPathName() }, out },
        { "output is the input", { in.getFullPathName(), in.getFullPathName() }, {} },
        { "unwritable output", { in.getFullPathName(), file ("no/such/dir/out.wav").getFullPathName() }, file ("no/such/dir/out.wav") },
        { "bad block size", { in.getFullPathName(), out.getFullPathName(), "--block", "0" }, out },
        { "no output named", { in.getFullPathName() }, out },
        { "deeply nested state", { in.getFullPathName(), out.getFullPathName(), "--state", nested.getFullPathName() }, out },
    };

    for (const auto& c : cases)
    {
        const auto result = runRender (c.args);
        EXPECT_NE (result.exitCode, 0) << c.what;
        // Silence fails here as well, since an empty text lacks the prefix.
        EXPECT_TRUE (result.output.startsWith ("lumbrel-render: ")) << c.what << ": " << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << c.what << ": " << result.output;
        if (c.target != juce::File())
        {
            EXPECT_FALSE (c.target.exists()) << c.what;
        }
        EXPECT_EQ (in.loadFileAsString(), before) << c.what;
    }

    // Nothing half-written is left beside the target either.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.partial*").size(), 0);
}

// Compares runs only with each other, not with a stored picture, so a deliberate change to the
// drawing needs no update here.
TEST_F (RenderTool, ASnapshotOfTheSameFileAndSettingsIsTheSamePictureEveryTime)
{
    // Noise with a ringing tone, so that the analyser, its peak hold and the readout all move.
    juce::AudioBuffer<float> audio (2, 48000);
    juce::Random random (11);
    // The tone is the same in both channels: 0.3927 radians per sample at 48000 Hz is about 3000
    // Hz. Tone and noise together stay below 0.225, far from clipping.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.05f * (random.nextFloat() - 0.5f) + 0.2f * std::sin (0.3927f * static_cast<float> (i)));
    const auto input = file ("ring.wav");
    writeAudio (input, audio, 48000.0, 24);

    struct Case
    {
        const char* scale;
        const char* setting;
    };
    const Case cases[] = { { "1", "depth=12dB" }, { "2", "band4Gain=6" } };
    for (const auto& c : cases)
    {
        // Starts afresh for each case, because pictures at different scales and settings are not
        // expected to match.
        juce::MemoryBlock first;
        for (int run = 0; run < 3; ++run)
        {
            const auto png = file ("editor.png");
            const auto result = runRender ({ "--snapshot", png.getFullPathName(), "--scale", c.scale, "--input",
                                             input.getFullPathName(), "--set", c.setting });
            ASSERT_EQ (result.exitCode, 0) << result.output;
            juce::MemoryBlock bytes;
            ASSERT_TRUE (png.loadFileAsData (bytes));
            if (run == 0)
                first = bytes;
            else
                EXPECT_TRUE (bytes == first) << c.scale << ": run " << run << " drew another picture";
            // Makes the next run produce its own picture: if it wrote none, loading would fail
            // instead of finding the old one.
            png.deleteFile();
        }
    }
}
