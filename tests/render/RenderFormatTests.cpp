// What lumbrel-render writes: every stored bit of a file it leaves alone, the input's own
// format, and no more and no less than the input holds.
#include "support/RenderToolRun.h"

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
/** The fields of a WAV file's fmt chunk, read from its bytes. */
struct WavHeader
{
    // The tag takes one of two shapes: the plain format tag as stored, such as 1 for integer PCM
    // or 3 for float, or, for an extensible header, the tag inside its sub-format with 0x10000
    // set. 0x10001 is therefore extensible integer PCM, and one comparison tells the two apart.
    int tag = 0, channels = 0, bits = 0;
    // Stays 0 for a header that is not extensible, which has no field for it.
    juce::uint32 mask = 0;
    bool hasSmpl = false;
};

// Walks the RIFF chunks in file order and stops at the audio, so a chunk placed after the data is
// not seen. A file that cannot be loaded leaves the block empty: the loop is not entered and the
// zero defaults come back, which match no tag the tests expect.
WavHeader wavHeaderOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    WavHeader h;
    const auto* b = static_cast<const char*> (bytes.getData());
    // The first chunk starts at 12, past "RIFF", the file size and "WAVE". The bound leaves room
    // for a chunk's own 8 bytes, its id and its size.
    for (size_t pos = 12; pos + 8 <= bytes.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt (b + pos + 4);
        if (std::memcmp (b + pos, "fmt ", 4) == 0)
        {
            // Offsets count from the chunk's id, so its body starts at 8 with the tag. The
            // channels are at 10 and the bits at 22, past the rate (12), the bytes per second (16)
            // and the block size (20).
            h.tag = juce::ByteOrder::littleEndianShort (b + pos + 8);
            h.channels = juce::ByteOrder::littleEndianShort (b + pos + 10);
            h.bits = juce::ByteOrder::littleEndianShort (b + pos + 22);
            if (h.tag == 0xfffe)
            {
                // The extensible part starts at 24 with its size and the valid bits, 2 bytes each.
                // The 4-byte mask follows at 28 and the sub-format GUID at 32, whose first two
                // bytes are the real tag.
                h.mask = juce::ByteOrder::littleEndianInt (b + pos + 28);
                h.tag = juce::ByteOrder::littleEndianShort (b + pos + 32) | 0x10000; // extensible, and of what
            }
        }
        h.hasSmpl = h.hasSmpl || std::memcmp (b + pos, "smpl", 4) == 0;
        if (std::memcmp (b + pos, "data", 4) == 0)
            break;
        // A chunk of odd size is followed by a pad byte that its size does not count: a 25-byte
        // body moves the walk on by 8 + 25 + 1 = 34. Without the pad the next id would be read one
        // byte early.
        pos += 8 + size + (size & 1);
    }
    return h;
}

/** The largest sample magnitude, in dB of full scale. */
double peakDb (const StoredAudio& a)
{
    // For a float file each int carries the bit pattern of a float; otherwise it is a value
    // against 32-bit full scale, so a code of 1073741824 is 0.5, or about -6 dB.
    double peak = 0.0;
    for (const auto& channel : a.codes)
        for (int code : channel)
        {
            float f;
            // Copied, not converted: turning the int into a float by value would make a large
            // number of the bit pattern, and reading it through a float pointer would break the
            // aliasing rules.
            std::memcpy (&f, &code, sizeof f);
            peak = std::max (peak, std::abs (a.isFloat ? static_cast<double> (f) : code / 2147483648.0));
        }
    // The added 1e-12 keeps silence finite: a peak of 0 gives -240 dB rather than minus infinity.
    return 20.0 * std::log10 (peak + 1e-12);
}

// Counted per channel; the tests compare output lengths with it.
constexpr int frames = 30000;
} // namespace

class RenderFormats : public ToolFolder
{
protected:
    // Stereo loud noise in the named kind of file.
    juce::File make (const juce::String& name, const WavFormat& format = {})
    {
        // The name's ending picks the writer, and a name with none of the three endings gets a
        // WAV. Only the WAV branch receives the whole WavFormat, so a channel mask or a claimed
        // length has no effect on the other kinds, and an .ogg ignores the depth as well.
        const auto f = file (name);
        const auto samples = loudNoise (format.channels, frames);
        const int sub = subtypeFor (format.bits, format.isFloat);
        if (name.endsWith (".aiff"))
            EXPECT_TRUE (writeSound (f, SF_FORMAT_AIFF | sub, format.channels, format.rate, samples));
        else if (name.endsWith (".flac"))
            EXPECT_TRUE (writeSound (f, SF_FORMAT_FLAC | sub, format.channels, format.rate, samples));
        else if (name.endsWith (".ogg"))
            EXPECT_TRUE (writeSound (f, SF_FORMAT_OGG | SF_FORMAT_VORBIS, format.channels, format.rate, samples));
        else
            writeWav (f, format, samples);
        // A failed write marks the test as failed but the path is still returned: ASSERT_TRUE
        // cannot be used in a function that returns a value.
        return f;
    }
};

// Three settings are held to the same promise: bypass, a mix of 0 and a depth of 0. The dither row
// asks for noise on a 16-bit output and still expects the input's codes, so unchanged samples must
// not be dithered.
TEST_F (RenderFormats, ASettingThatChangesNothingReturnsEveryStoredBit)
{
    struct Case
    {
        const char* name;
        WavFormat format;
        juce::StringArray options;
    };
    const Case cases[] = {
        { "i16.wav", { 2, 48000, 16 }, { "--set", "bypass=on" } },
        { "i24.wav", { 2, 48000, 24 }, { "--set", "bypass=on" } },
        { "i32.wav", { 2, 48000, 32 }, { "--set", "bypass=on" } },
        { "i8.wav", { 1, 48000, 8 }, { "--set", "bypass=on" } },
        { "f32.wav", { 2, 48000, 32, true }, { "--set", "bypass=on" } },
        { "i16.aiff", { 2, 48000, 16 }, { "--set", "bypass=on" } },
        { "i24.aiff", { 2, 48000, 24 }, { "--set", "bypass=on" } },
        { "i16.flac", { 2, 48000, 16 }, { "--set", "bypass=on" } },
        { "i24.flac", { 2, 48000, 24 }, { "--set", "bypass=on" } },
        { "mix0.wav", { 2, 48000, 24 }, { "--set", "mix=0" } },
        { "depth0.wav", { 2, 48000, 32 }, { "--set", "depth=0" } },
        { "dither.wav", { 2, 48000, 16 }, { "--set", "bypass=on", "--dither", "tpdf" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = make (c.name, c.format);
        const auto out = file (juce::String ("out-") + c.name);
        juce::StringArray args { in.getFileName(), out.getFileName() };
        args.addArray (c.options);
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto source = readStored (in), rendered = readStored (out);
        // Two files that both read as empty would compare equal below; a source with samples rules
        // that out.
        ASSERT_GT (source.length(), 0);
        EXPECT_EQ (rendered.format, source.format);
        EXPECT_EQ (rendered.bits, source.bits);
        EXPECT_EQ (rendered.isFloat, source.isFloat);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the sample arrays on a
        // mismatch.
        EXPECT_TRUE (rendered.codes == source.codes) << "the samples are not the input's, bit for bit";
    }
}

TEST_F (RenderFormats, EachKindOfInputComesBackInItsOwnFormat)
{
    struct Case
    {
        const char* in;
        WavFormat format;
        const char* out;
        WavHeader expected;
    };
    // Expected values are tag, channels, bits and mask. A row whose input carries a mask expects
    // an extensible header with the same mask; the others expect a plain tag, so an output made
    // extensible without need fails. In the last row neither name has an extension, and the format
    // has to come from the input's content.
    const Case cases[] = {
        { "i32.wav", { 2, 48000, 32 }, "o.wav", { 1, 2, 32 } },
        { "f64.wav", { 2, 96000, 64, true }, "o.wav", { 3, 2, 64 } },
        { "mono-ext.wav", { 1, 48000, 24, false, 0x4 }, "o.wav", { 0x10001, 1, 24, 0x4 } },
        { "quad-mask.wav", { 2, 48000, 16, false, 0x30 }, "o.wav", { 0x10001, 2, 16, 0x30 } },
        { "no-extension", { 2, 48000, 24 }, "o", { 1, 2, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        make (c.in, c.format);
        const auto run = runTool (folder, { c.in, c.out });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto h = wavHeaderOf (file (c.out));
        EXPECT_EQ (h.tag, c.expected.tag);
        EXPECT_EQ (h.channels, c.expected.channels);
        EXPECT_EQ (h.bits, c.expected.bits);
        EXPECT_EQ (h.mask, c.expected.mask);
        EXPECT_FALSE (h.hasSmpl) << "a chunk the input did not have";
        // Four rows write o.wav. With it gone, a run that writes nothing cannot be judged by the
        // previous row's file.
        file (c.out).deleteFile();
    }
}

TEST_F (RenderFormats, TheOutputsNameChoosesItsFormat)
{
    struct Case
    {
        const char* in;
        WavFormat source;
        const char* out;
        // The container alone, compared with major(); the depth is checked through bits.
        int format;
        unsigned bits;
        bool warns;
    };
    const Case cases[] = {
        { "a.wav", { 2, 48000, 24 }, "a.flac", SF_FORMAT_FLAC, 24, false },
        { "b.wav", { 2, 48000, 16 }, "b.aiff", SF_FORMAT_AIFF, 16, false },
        { "c.flac", { 2, 48000, 24 }, "c.wav", SF_FORMAT_WAV, 24, false },
        { "d.wav", { 2, 48000, 32, true }, "d.flac", SF_FORMAT_FLAC, 24, true },
        // FLAC holds 8-bit samples as they are.
        { "e.wav", { 1, 48000, 8 }, "e.flac", SF_FORMAT_FLAC, 8, false },
        // Vorbis is decoded to float, whatever depth it was encoded from.
        { "f.ogg", { 2, 48000, 16 }, "g.ogg", SF_FORMAT_OGG, 32, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        make (c.in, c.source);
        const auto run = runTool (folder, { c.in, c.out });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // Holds both ways: a missing warning fails, and so does one for a conversion that needs
        // none.
        EXPECT_EQ (run.err.contains ("warning"), c.warns) << run.err;

        const auto rendered = readStored (file (c.out));
        EXPECT_EQ (rendered.major(), c.format);
        EXPECT_EQ (rendered.bits, c.bits);
        EXPECT_EQ (rendered.length(), frames);
        // No setting is passed here, so the samples may differ from the input's and only the peaks
        // are compared. A scaling mistake lands far outside 3 dB: 24-bit codes taken for 32-bit
        // ones would be 256 times too small, about 48 dB down.
        EXPECT_NEAR (peakDb (rendered), peakDb (readStored (file (c.in))), 3.0) << "the samples were misread on the way";
    }
}

TEST_F (RenderFormats, AFileCutShortIsRenderedForWhatItHoldsWithAWarning)
{
    // A WAV header that claims more than the file holds, and an AIFF file cut in the middle.
    struct Case
    {
        const char* name;
        // make passes this on for a WAV only, so the AIFF row's -1 plays no part.
        juce::int64 claimedFrames;
        // Frames really in the file, and so the length expected of the output. A value equal to
        // frames means the file is not cut.
        juce::int64 cutToFrames;
    };
    // The second claim is 4294967295 / 6 = 715827882 frames, or 4294967292 bytes at 6 bytes a
    // frame: the most whole frames a 32-bit size can state. The AIFF file keeps 10000 of its 30000
    // frames.
    const Case cases[] = {
        { "claims-four-times.wav", 4 * frames, frames },
        { "claims-four-gigabytes.wav", 0xffffffffLL / 6, frames },
        { "cut.aiff", -1, frames / 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavFormat format;
        format.claimedFrames = c.claimedFrames;
        const auto in = make (c.name, format);
        if (c.cutToFrames < frames)
        {
            juce::MemoryBlock bytes;
            in.loadFileAsData (bytes);
            const auto* b = static_cast<const char*> (bytes.getData());
            const auto ssnd = std::search (b, b + bytes.getSize(), "SSND", "SSND" + 4) - b;
            // The audio begins 16 bytes past the chunk's id: id, size, offset and block size take
            // 4 each. 10000 frames of 6 bytes leave 60000 bytes of audio under a header written
            // for 30000 frames.
            bytes.setSize (static_cast<size_t> (ssnd + 16 + c.cutToFrames * 6));
            in.replaceWithData (bytes.getData(), bytes.getSize());
        }

        const auto run = runTool (folder, { c.name, juce::String ("out-") + c.name });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.contains ("warning") && run.err.contains ("rendering what is there")) << run.err;
        // An exact match, so filling up to the claimed length with silence would fail too.
        EXPECT_EQ (readStored (file (juce::String ("out-") + c.name)).length(), c.cutToFrames);
    }
}

TEST_F (RenderFormats, ClippedSamplesAreCountedAndNeverWrapAround)
{
    make ("in.wav", { 2, 48000, 16 });
    // Depth 0 leaves only the +24 dB of output gain: most samples go past full scale.
    const auto run = runTool (folder, { "in.wav", "out.wav", "--set", "depth=0", "--set", "output=24" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains (" clipped")) << run.out;
    // The leading space matters: "10 clipped" contains "0 clipped" but not " 0 clipped".
    EXPECT_FALSE (run.out.contains (" 0 clipped")) << run.out;

    const auto source = readStored (file ("in.wav")), rendered = readStored (file ("out.wav"));
    // A wrapped sample shows as a changed sign. +24 dB is a factor of about 15.85, so 0.5 becomes
    // 7.92: clipped it stays positive, wrapped into -1 to 1 it would be -0.08. Source codes up to
    // 1 << 20, 1/2048 of full scale, are left out, since so close to zero a small change can flip
    // a sign without any overflow.
    int wrapped = 0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < source.codes[ch].size(); ++i)
            if (std::abs (source.codes[ch][i]) > (1 << 20) && (source.codes[ch][i] > 0) != (rendered.codes[ch][i] > 0))
                ++wrapped;
    EXPECT_EQ (wrapped, 0);
}

TEST_F (RenderFormats, AnEncodedInputKeepsItsEncodingOrGoesOutAsThePcmThatHoldsIt)
{
    // Each name serves twice, as sox's name for the encoding and as the file's name in the table
    // below.
    for (const auto* encoding : { "u-law", "a-law", "ima-adpcm", "ms-adpcm", "gsm-full-rate" })
    {
        const auto sox = "cd '" + folder.getFullPathName() + "' && sox -n -r 8000 -c 1 -e " + encoding + " " + encoding
                         + ".wav synth 1 pink vol 0.3";
        ASSERT_EQ (std::system (sox.toRawUTF8()), 0) << encoding;
    }
    // The subtype constants follow one another, so the files are alac0.caf, alac1.caf and
    // alac2.caf for 16, 20 and 24 bits.
    for (const auto alac : { SF_FORMAT_ALAC_16, SF_FORMAT_ALAC_20, SF_FORMAT_ALAC_24 })
        ASSERT_TRUE (writeSound (file ("alac" + juce::String (alac - SF_FORMAT_ALAC_16) + ".caf"), SF_FORMAT_CAF | alac, 2, 48000,
                                 loudNoise (2, frames, 0.5), alac == SF_FORMAT_ALAC_16 ? 16 : alac == SF_FORMAT_ALAC_20 ? 20 : 24));

    struct Case
    {
        const char* in;
        const char* out;
        int subtype;      // what the output holds
        const char* says; // nullptr: kept unsaid
    };
    // Inputs appear more than once because the outcome depends on the container too: U-Law stays
    // U-Law in a WAV but becomes 16-bit PCM in a FLAC. 20-bit ALAC goes to 24 bits, as libsndfile
    // has no 20-bit PCM subtype.
    const Case cases[] = {
        { "u-law.wav", "out.wav", SF_FORMAT_ULAW, nullptr },
        { "a-law.wav", "out.caf", SF_FORMAT_ALAW, nullptr },
        { "u-law.wav", "out.flac", SF_FORMAT_PCM_16, "warning: the input's U-Law samples are written as 16-bit integer PCM, which holds every one: FLAC holds no U-Law" },
        { "ima-adpcm.wav", "out.wav", SF_FORMAT_PCM_16, "warning: the input's IMA ADPCM samples are written as 16-bit integer PCM, which holds every one: IMA ADPCM again would lose more" },
        { "ms-adpcm.wav", "out.wav", SF_FORMAT_PCM_16, "warning: the input's Microsoft ADPCM samples are written as 16-bit integer PCM" },
        { "gsm-full-rate.wav", "out.wav", SF_FORMAT_PCM_16, "warning: the input's GSM 6.10 samples are written as 16-bit integer PCM" },
        { "alac0.caf", "out.caf", SF_FORMAT_ALAC_16, nullptr },
        { "alac0.caf", "out.wav", SF_FORMAT_PCM_16, "warning: the input's 16 bit ALAC samples are written as 16-bit integer PCM, which holds every one: WAV holds no 16 bit ALAC" },
        { "alac1.caf", "out.caf", SF_FORMAT_PCM_24, "warning: the input's 20 bit ALAC samples are written as 24-bit integer PCM, which holds every one: libsndfile 1.2.0 does not read loud ALAC" },
        { "alac2.caf", "out.caf", SF_FORMAT_PCM_24, "warning: the input's 24 bit ALAC samples are written as 24-bit integer PCM" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.in) + " -> " + c.out);
        // Bypassed, so that a difference in the samples can only come from decoding and encoding.
        const auto run = runTool (folder, { c.in, c.out, "--set", "bypass=on" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.err.contains ("warning"), c.says != nullptr) << run.err;
        if (c.says != nullptr)
        {
            EXPECT_TRUE (run.err.contains (c.says)) << run.err;
        }

        EXPECT_EQ (readStored (file (c.out)).format & SF_FORMAT_SUBMASK, c.subtype);
        // Decoded samples are compared, not stored codes: a U-Law byte and the 16-bit PCM value it
        // stands for differ as stored but decode alike.
        EXPECT_TRUE (decodedSamples<int> (file (c.out)) == decodedSamples<int> (file (c.in))) << "not every sample the input decodes to";
        file (c.out).deleteFile();
    }
}

TEST_F (RenderFormats, WhatLosesNothingIsNotWarnedOf)
{
    // Files as sox and lame make them: sox marks a 24-bit WAV with its plain channel mask,
    // and an MP3 written without a length tag is measured with the encoder's padding.
    const auto in = "cd '" + folder.getFullPathName() + "' && ";
    // The order matters: plain.wav has to exist before the commands that encode it. Each command's
    // messages replace the last one's in tool.txt, which is shown if that command fails.
    for (const juce::String command : { "sox -n -r 48000 -b 24 -c 2 stereo24.wav synth 1 pink vol 0.3",
                                        "sox -n -r 48000 -b 24 -c 1 mono24.wav synth 1 pink vol 0.3",
                                        "sox -n -r 44100 -b 16 -c 2 plain.wav synth 3 pink vol 0.3", "sox plain.wav sox.mp3",
                                        "lame --quiet plain.wav lame.mp3", "lame --quiet -t plain.wav lame-untagged.mp3" })
        ASSERT_EQ (std::system ((in + command + " 2> tool.txt").toRawUTF8()), 0) << command << ": " << file ("tool.txt").loadFileAsString();
    // On two channels 0x30 means the back pair, not the usual front left and right (0x3), so
    // dropping it does lose something.
    make ("rear.wav", { 2, 48000, 16, false, 0x30 });

    struct Case
    {
        const char* in;
        const char* out;
        const char* says; // nullptr: no warning
    };
    const Case cases[] = {
        { "stereo24.wav", "out.flac", nullptr },
        { "stereo24.wav", "out.aiff", nullptr },
        { "stereo24.wav", "out.caf", nullptr },
        { "stereo24.wav", "out.ogg", nullptr },
        { "mono24.wav", "out.flac", nullptr },
        { "rear.wav", "out.flac", "warning: the input's channel mask is not written: FLAC does not hold it" },
        { "sox.mp3", "out.wav", nullptr },
        { "lame.mp3", "out.wav", nullptr },
        { "lame-untagged.mp3", "out.wav", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.in) + " -> " + c.out);
        // With -q a clean run has to leave stderr empty, while the row for rear.wav shows that a
        // warning still gets through.
        const auto run = runTool (folder, { c.in, c.out, "-q" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        if (c.says == nullptr)
            EXPECT_TRUE (run.err.isEmpty()) << run.err;
        else
            EXPECT_TRUE (run.err.contains (c.says)) << run.err;
        file (c.out).deleteFile();
    }
}
