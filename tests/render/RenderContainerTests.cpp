// lumbrel-render across the containers libsndfile reads and writes: every stored bit back
// when nothing changes, and a file cut short rendered for what it holds, never padded.
#include "support/RenderToolRun.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// Samples per channel in most of the inputs. The expected warnings further down spell out sizes
// derived from it: as 16-bit stereo, 20000 frames are 20000 * 2 * 2 = 80000 bytes. A change here
// has to be carried into those strings.
constexpr int frames = 20000;

// For float files the stored codes are the samples' bit patterns held in an int. memcpy
// reinterprets the bits without breaking the aliasing rules, where a plain cast would convert the
// number instead.
float asFloat (int code)
{
    float f;
    std::memcpy (&f, &code, sizeof f);
    return f;
}

struct Container
{
    const char* extension;
    int major;
    // holds32 is about 32-bit integers alone; 32-bit floats go by holdsFloat. Integer depths up to
    // 24 bits need no flag, since holds() takes them for each container in the table.
    bool holdsFloat, holds32;
};
const Container containers[] = {
    { "wav", SF_FORMAT_WAV, true, true },
    { "w64", SF_FORMAT_W64, true, true },
    { "aiff", SF_FORMAT_AIFF, true, true },
    { "caf", SF_FORMAT_CAF, true, true },
    { "flac", SF_FORMAT_FLAC, false, false },
};

struct Depth
{
    int bits;
    bool isFloat;
};
const Depth depths[] = { { 8, false }, { 16, false }, { 24, false }, { 32, false }, { 32, true } };

// A 32-bit integer depth needs holds32, a float depth needs holdsFloat, and 8, 16 and 24 bits pass
// for any container. FLAC therefore takes three of the five depths and the other four containers
// take all five.
bool holds (const Container& c, const Depth& d) { return d.isFloat ? c.holdsFloat : (d.bits <= 24 || c.holds32); }

// The suffix keeps the two 32-bit depths apart, "32i" and "32f", so their files do not overwrite
// one another.
juce::String nameOf (const Depth& d) { return juce::String (d.bits) + (d.isFloat ? "f" : "i"); }
} // namespace

class RenderContainers : public ToolFolder
{
protected:
    /** Runs the tool with `args`, expecting success and a warning that contains `says` (no
        warning when it is nullptr); returns the bytes of the file written, "out.wav". */
    juce::MemoryBlock renderWarningAsSaid (const juce::StringArray& args, const char* says)
    {
        const auto run = runTool (folder, args);
        // These checks are EXPECT and not ASSERT because googletest's fatal assertions can only be
        // used in functions that return void, and this one returns the bytes.
        EXPECT_EQ (run.exitCode, 0) << run.err;
        // Checked in both directions: an unexpected warning fails the test just as a missing one
        // does.
        EXPECT_EQ (run.err.contains ("warning"), says != nullptr) << run.err;
        if (says != nullptr)
        {
            EXPECT_TRUE (run.err.contains (says)) << run.err;
        }
        juce::MemoryBlock written;
        // The name is fixed, so `args` has to name "out.wav" as the output.
        file ("out.wav").loadFileAsData (written);
        return written;
    }
};

TEST_F (RenderContainers, EveryDepthInEveryContainerComesBackBitForBitInEveryContainerThatHoldsIt)
{
    // The three integer depths up to 24 bits run through 5 * 5 container pairs each, and the two
    // 32-bit depths through 4 * 4, which makes 75 + 32 = 107 renders from 23 inputs.
    for (const auto& depth : depths)
        for (const auto& from : containers)
        {
            if (! holds (from, depth))
                continue;
            const auto in = "in-" + nameOf (depth) + "." + from.extension;
            // The last argument of subtypeFor is true for WAV and W64, whose 8-bit samples are
            // unsigned by convention, and false for the other containers here.
            ASSERT_TRUE (writeSound (file (in), from.major | subtypeFor (depth.bits, depth.isFloat, from.major == SF_FORMAT_WAV || from.major == SF_FORMAT_W64),
                                     2, 44100, loudNoise (2, frames)));
            // The reference is what the input file really stores, read back from disk, not the
            // noise it was made from. Rounding to the file's depth while writing the input
            // therefore cannot count as a difference.
            const auto source = readStored (file (in));

            for (const auto& to : containers)
            {
                if (! holds (to, depth))
                    continue;
                const auto out = "out-" + nameOf (depth) + "-" + from.extension + "." + to.extension;
                SCOPED_TRACE (in + " -> " + out);
                // Bypass is what lets the test demand identical samples: whatever differs
                // afterwards came from reading, converting or writing.
                const auto run = runTool (folder, { in, out, "--set", "bypass=on" });
                ASSERT_EQ (run.exitCode, 0) << run.err;
                EXPECT_TRUE (run.err.isEmpty()) << run.err;

                const auto rendered = readStored (file (out));
                EXPECT_EQ (rendered.major(), to.major);
                // Depth and kind are compared as well as the codes, so a file that holds the same
                // values in another sample format does not pass.
                EXPECT_EQ (rendered.bits, source.bits);
                EXPECT_EQ (rendered.isFloat, source.isFloat);
                EXPECT_EQ (rendered.rate, 44100.0);
                EXPECT_TRUE (rendered.codes == source.codes) << "the samples are not the input's, bit for bit";
                // Removing each output after its checks keeps one rendered file on disk at a time
                // instead of 107. The input stays, as the next target container reads it again.
                file (out).deleteFile();
            }
        }
}

TEST_F (RenderContainers, ALossyOutputSaysSoAndIsNeverChosenUnasked)
{
    writeWav (file ("in.wav"), { 2, 48000, 16 }, loudNoise (2, frames, 0.3));
    struct Case
    {
        const char* out;
        int major, subtype;
        const char* says;
    };
    const Case cases[] = {
        { "out.ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, ", lossy Ogg Vorbis" },
        { "out.opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, ", lossy Opus" },
        { "out.mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, ", lossy MP3" },
        { "out.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        const auto run = runTool (folder, { "in.wav", c.out });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // For a lossy case the summary must end with the given words. For the WAV case both sides
        // are false whatever was printed, so the next check is the one that catches "lossy" being
        // claimed there.
        EXPECT_EQ (c.says != nullptr && run.out.endsWith (c.says), c.says != nullptr) << run.out;
        EXPECT_FALSE (c.says == nullptr && run.out.contains ("lossy")) << run.out;
        const auto rendered = readStored (file (c.out));
        EXPECT_EQ (rendered.major(), c.major);
        EXPECT_EQ (rendered.format & SF_FORMAT_SUBMASK, c.subtype);
        // At least the input's length, not exactly: a lossy codec works in blocks and its decoder
        // may return some samples more. The check is there to catch a lost tail.
        EXPECT_GE (rendered.length(), frames) << "the decoder returns the whole length";
    }

    // A lossy input with no extension on the output comes out as WAV, not lossy again.
    ASSERT_EQ (runTool (folder, { "out.ogg", "again" }).exitCode, 0);
    // Depends on out.ogg, which the loop above left in the folder. The output name has no
    // extension to go by, so the container has to be read from the file itself.
    EXPECT_EQ (readStored (file ("again")).major(), SF_FORMAT_WAV);
}

TEST_F (RenderContainers, AFileCutShortIsRenderedForWhatItHoldsAndNeverPadded)
{
    enum Outcome
    {
        // The warning must give the length the header claims and the length really found.
        warnsWithBothLengths,
        rendered, // an Ogg stream names its length only in its last page: nothing to compare with
        refused   // libsndfile 1.2.0 will not open it: one line, nothing written
    };
    struct Case
    {
        const char* name;
        int format;
        Outcome outcome;
    };
    const Case cases[] = {
        { "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, warnsWithBothLengths },
        { "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, warnsWithBothLengths },
        { "cut-rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, warnsWithBothLengths },
        { "cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, warnsWithBothLengths },
        { "cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, warnsWithBothLengths },
        { "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, warnsWithBothLengths },
        { "cut.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, warnsWithBothLengths },
        { "cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, rendered },
        { "cut.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, refused },
        { "cut.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, refused },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = file (c.name);
        // 80000 frames. At 24 bits in stereo that is 480000 bytes of audio, so half the file holds
        // just under 40000 frames once the header is taken off.
        ASSERT_TRUE (writeSound (in, c.format, 2, 48000, loudNoise (2, 4 * frames, 0.3)));
        // Measured before the cut and not assumed to be 80000, since a lossy file may decode to a
        // slightly different length. This is the figure the warning is later expected to quote.
        const auto whole = readStored (in).length();
        juce::MemoryBlock bytes;
        in.loadFileAsData (bytes);
        // Keeps the first half of the bytes. The header at the front survives with its old claim,
        // and what goes missing is the end of the audio. The bytes were loaded into memory first,
        // so overwriting the same file loses nothing that is needed.
        in.replaceWithData (bytes.getData(), bytes.getSize() / 2);
        // The input's whole name goes into the output's, as in "out-cut.flac.wav", so cases that
        // differ only in extension get separate outputs.
        const auto out = file (juce::String ("out-") + c.name + ".wav");
        const auto run = runTool (folder, { c.name, out.getFileName() });

        if (c.outcome == refused)
        {
            EXPECT_EQ (run.exitCode, 1);
            // A refusal is a single line: the message has no line break, and the check after it
            // makes sure that no output file was created.
            EXPECT_TRUE (run.err.startsWith ("lumbrel-render: cannot read input (") && ! run.err.containsChar ('\n')) << run.err;
            EXPECT_FALSE (out.exists());
            continue;
        }
        // The expected length comes from decoding the cut file with readStored, so it counts the
        // frames that can still be read and needs no arithmetic for each format.
        const auto held = readStored (in).length();
        // Guards the case itself: if the cut had not shortened the sound, comparing the output's
        // length with `held` would prove nothing.
        ASSERT_LT (held, whole);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (readStored (out).length(), held) << "padded, or cut further";
        if (c.outcome == warnsWithBothLengths)
        {
            EXPECT_TRUE (run.err.contains ("warning: the input's header claims " + juce::String (whole) + " samples")
                         && run.err.contains ("file holds " + juce::String (held) + " samples")
                         && run.err.contains ("rendering what is there"))
                << run.err;
        }
    }

    // An RF64 file whole in every byte, its ds64 chunk claiming 8 GiB of audio.
    ASSERT_TRUE (writeSound (file ("claims-8-gib.wav"), SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 48000, loudNoise (2, frames, 0.3)));
    juce::MemoryBlock bytes;
    file ("claims-8-gib.wav").loadFileAsData (bytes);
    auto* b = static_cast<char*> (bytes.getData());
    const auto ds64 = std::search (b, b + bytes.getSize(), "ds64", "ds64" + 4) - b;
    // 8 GiB is 2 to the power 33 and does not fit in 32 bits. Written little-endian, the fifth
    // byte is 2 and the other seven are 0, so a reader that took just the low half would see a
    // size of zero.
    const juce::uint64 claimed = 8ull << 30;
    for (int i = 0; i < 8; ++i) // ds64's data size, little-endian, after the chunk's header and the RIFF size
        b[ds64 + 16 + i] = static_cast<char> ((claimed >> (8 * i)) & 0xff);
    file ("claims-8-gib.wav").replaceWithData (b, bytes.getSize());
    const auto run = runTool (folder, { "claims-8-gib.wav", "out.wav" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // A 24-bit stereo frame takes 6 bytes, so the claim comes to 8589934592 / 6 = 1431655765
    // samples, rounded down, against the 20000 really present.
    EXPECT_TRUE (run.err.contains ("warning: the input's header claims " + juce::String (claimed / 6) + " samples")
                 && run.err.contains ("file holds " + juce::String (frames) + " samples"))
        << run.err;
    EXPECT_EQ (readStored (file ("out.wav")).length(), frames);
}

TEST_F (RenderContainers, AWavKeepsItsOtherChunksAndOtherContainersSayTheyDropThem)
{
    // A WAV with a loop (smpl) and a cue point list, written through libsndfile's own chunk calls.
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open (file ("in.wav").getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (f, nullptr);
    // 36 bytes is a multiple of four, so libsndfile adds no padding and the chunk can later be
    // compared whole, length included.
    std::vector<char> loop (36, 7);
    SF_CHUNK_INFO chunk {};
    std::strcpy (chunk.id, "smpl");
    chunk.id_size = 4;
    chunk.datalen = static_cast<unsigned> (loop.size());
    chunk.data = loop.data();
    // libsndfile takes a custom chunk only before the first audio is written, so this has to come
    // ahead of sf_writef_int.
    ASSERT_EQ (sf_set_chunk (f, &chunk), SF_ERR_NO_ERROR);
    std::vector<int> silence (2 * frames, 0);
    // sf_writef_int counts frames, not single values: 20000 frames use up the 40000 interleaved
    // ints in the buffer.
    sf_writef_int (f, silence.data(), frames);
    // Closing completes the header, so the file must be closed before the tool is run on it.
    sf_close (f);

    // Returns the bytes of the first chunk with the given id, or an empty vector when the file
    // will not open or has no such chunk. A missing chunk therefore compares as different from
    // `loop`, which is what the cases that drop it expect.
    auto chunkOf = [] (const juce::File& from, const char* id) {
        std::vector<char> bytes;
        SF_INFO i {};
        SNDFILE* s = sf_open (from.getFullPathName().toRawUTF8(), SFM_READ, &i);
        SF_CHUNK_INFO query {};
        std::strcpy (query.id, id);
        query.id_size = 4;
        if (auto* it = s != nullptr ? sf_get_chunk_iterator (s, &query) : nullptr)
        {
            SF_CHUNK_INFO found {};
            // Two steps are needed: the size is asked for first, so that the buffer the library
            // fills can be made large enough. Both happen before sf_close, since the iterator is
            // valid only while the file is open.
            sf_get_chunk_size (it, &found);
            bytes.resize (found.datalen);
            found.data = bytes.data();
            sf_get_chunk_data (it, &found);
        }
        if (s != nullptr)
            sf_close (s);
        return bytes;
    };

    struct Case
    {
        const char* out;
        bool keeps;
    };
    const Case cases[] = { { "out.wav", true }, { "out.flac", false }, { "out.caf", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        const auto run = runTool (folder, { "in.wav", c.out });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (chunkOf (file (c.out), "smpl") == loop, c.keeps);
        EXPECT_EQ (run.err.contains ("warning: the input's smpl chunks are not written"), ! c.keeps) << run.err;
    }
}

TEST_F (RenderContainers, WhatAWavOutputCannotKeepIsSaidAndWhatDescribesTheAudioIsRenewed)
{
    // A chunk of the given size just before the audio.
    auto withChunk = [this] (const char* name, size_t size) {
        writeWav (file (name), { 2, 48000, 16 }, loudNoise (2, frames, 0.5));
        juce::MemoryBlock bytes;
        file (name).loadFileAsData (bytes);
        const auto* b = static_cast<const char*> (bytes.getData());
        // Offset of the data chunk's id, the point where the new chunk is spliced in. The search
        // stops at the first match, and the header comes before the noise, so samples that happen
        // to spell "data" cannot be taken for it.
        const auto data = static_cast<size_t> (std::search (b, b + bytes.getSize(), "data", "data" + 4) - b);
        juce::MemoryOutputStream out;
        out.write (b, data);
        out.write ("bigc", 4);
        // JUCE's writeInt is little-endian, as RIFF needs. Both sizes used here, 60000 and
        // 17825792, are even, so no pad byte has to follow the chunk.
        out.writeInt (static_cast<int> (size));
        for (size_t i = 0; i < size; ++i)
            out.writeByte (static_cast<char> (i * 7));
        out.write (b + data, bytes.getSize() - data);
        auto block = out.getMemoryBlock();
        auto* riff = static_cast<char*> (block.getData());
        // The RIFF size leaves out the first 8 bytes, the "RIFF" id and the size field itself. It
        // has to be written again because the splice made the file longer than its header says.
        const auto total = static_cast<juce::uint32> (block.getSize() - 8);
        for (int i = 0; i < 4; ++i) // little-endian, as RIFF sizes are
            riff[4 + i] = static_cast<char> ((total >> (8 * i)) & 0xff);
        file (name).replaceWithData (block.getData(), block.getSize());
    };
    withChunk ("small-chunk.wav", 60000);
    {
        // Forty small chunks before the audio: more than libsndfile can write without
        // overrunning its list.
        juce::MemoryBlock bytes;
        writeWav (file ("many-chunks.wav"), { 2, 48000, 16 }, loudNoise (2, frames, 0.5));
        file ("many-chunks.wav").loadFileAsData (bytes);
        const auto* b = static_cast<const char*> (bytes.getData());
        const auto data = static_cast<size_t> (std::search (b, b + bytes.getSize(), "data", "data" + 4) - b);
        juce::MemoryOutputStream out;
        out.write (b, data);
        // Ids run from c000 to c039 with four bytes of content each, which needs no padding. With
        // a limit of 20 chunks, c000 to c019 fit and the warning's list starts at c020.
        for (int i = 0; i < 40; ++i)
        {
            out.write (juce::String::formatted ("c%03d", i).toRawUTF8(), 4);
            out.writeInt (4);
            out.writeInt (i);
        }
        out.write (b + data, bytes.getSize() - data);
        auto block = out.getMemoryBlock();
        const auto total = static_cast<juce::uint32> (block.getSize() - 8);
        for (int i = 0; i < 4; ++i)
            static_cast<char*> (block.getData())[4 + i] = static_cast<char> ((total >> (8 * i)) & 0xff);
        file ("many-chunks.wav").replaceWithData (block.getData(), block.getSize());
    }
    // 17 * 1024 * 1024 = 17825792 bytes, the figure the expected warning quotes.
    withChunk ("large-chunk.wav", 17 * 1024 * 1024);

    WavFormat empty { 2, 48000, 16 };
    // The header claims no frames while the 80000 bytes of samples are still written after it.
    empty.claimedFrames = 0;
    writeWav (file ("empty-data.wav"), empty, loudNoise (2, frames, 0.5));
    {
        // The same, its data chunk claiming one byte: less than a frame, so no audio either.
        juce::MemoryBlock bytes;
        file ("empty-data.wav").loadFileAsData (bytes);
        auto* b = static_cast<char*> (bytes.getData());
        // Four bytes past the id is the lowest byte of the little-endian size, which was 0 and
        // becomes 1. RIFF rounds an odd chunk up to an even length, so the chunk takes up 2 bytes
        // and 80000 - 2 = 79998 are left to follow it.
        b[std::search (b, b + bytes.getSize(), "data", "data" + 4) - b + 4] = 1;
        file ("one-byte-data.wav").replaceWithData (bytes.getData(), bytes.getSize());
    }
    writeWav (file ("f64.wav"), { 2, 48000, 64, true }, loudNoise (2, frames, 0.5));
    {
        // WAVE_FORMAT_EXTENSIBLE, 24 bits stored of which 20 are marked valid.
        writeWav (file ("valid20.wav"), { 2, 48000, 24, false, 0x3 }, loudNoise (2, frames, 0.5));
        juce::MemoryBlock bytes;
        file ("valid20.wav").loadFileAsData (bytes);
        auto* b = static_cast<char*> (bytes.getData());
        b[std::search (b, b + bytes.getSize(), "fmt ", "fmt " + 4) - b + 8 + 22] = 20;
        file ("valid20.wav").replaceWithData (bytes.getData(), bytes.getSize());
    }

    struct Case
    {
        const char* in;
        const char* says; // nullptr: no warning
    };
    const Case cases[] = {
        { "small-chunk.wav", nullptr },
        { "many-chunks.wav", "warning: the input has more chunks than the 20 libsndfile can write; these 20 are not written: c020, c021," },
        { "large-chunk.wav", "warning: the input's bigc chunk (17825792 bytes) is too large for libsndfile to write" },
        { "empty-data.wav", "warning: the input's data chunk says it holds no audio, yet 80000 bytes follow it" },
        { "one-byte-data.wav", "warning: the input's data chunk says it holds 1 byte, less than one frame, yet 79998 bytes follow it" },
        { "f64.wav", "warning: 64-bit float samples are processed at 32-bit float precision" },
        { "valid20.wav", "warning: the input is marked with 20 valid bits of the 24 it stores; the output is marked with all 24" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        const auto written = renderWarningAsSaid ({ c.in, "out.wav" }, c.says);
        const auto* w = static_cast<const char*> (written.getData());
        const bool hasChunk = std::search (w, w + written.getSize(), "bigc", "bigc" + 4) != w + written.getSize();
        // Of these inputs, small-chunk.wav alone has a bigc chunk that must survive. The large one
        // has to be absent from the output, in agreement with its warning, and the others never
        // had one.
        EXPECT_EQ (hasChunk, juce::String (c.in) == "small-chunk.wav") << "a chunk dropped unsaid, or one said dropped but kept";
    }

    // A float file's PEAK chunk describes the written levels, not the input's.
    writeWav (file ("float.wav"), { 2, 48000, 32, true }, loudNoise (2, frames, 0.5));
    ASSERT_EQ (runTool (folder, { "float.wav", "quieter.wav", "--set", "bypass=on", "--set", "output=-6dB" }).exitCode, 0);
    ASSERT_EQ (runTool (folder, { "float.wav", "lower.wav", "--set", "depth=0", "--set", "output=-6dB" }).exitCode, 0);
    // Asks libsndfile for the peaks recorded in the file's header, without scanning the samples,
    // and returns the louder channel. -1 stands for a file that will not open or records no peaks,
    // which no real peak can equal.
    auto peakChunk = [] (const juce::File& f) {
        SF_INFO info {};
        SNDFILE* s = sf_open (f.getFullPathName().toRawUTF8(), SFM_READ, &info);
        double peaks[2] = {};
        const bool has = s != nullptr && sf_command (s, SFC_GET_MAX_ALL_CHANNELS, peaks, sizeof peaks) == SF_TRUE;
        if (s != nullptr)
            sf_close (s);
        return has ? std::max (peaks[0], peaks[1]) : -1.0;
    };
    ASSERT_GT (peakChunk (file ("float.wav")), 0.0);
    // With bypass on, the -6 dB output setting has no effect, so the recorded peak must equal the
    // input's exactly, despite the file's name.
    EXPECT_DOUBLE_EQ (peakChunk (file ("quieter.wav")), peakChunk (file ("float.wav")));
    // Not bypassed, the same setting scales the peak by 10^(-6/20), about 0.501.
    EXPECT_NEAR (peakChunk (file ("lower.wav")), peakChunk (file ("float.wav")) * std::pow (10.0, -6.0 / 20.0), 1e-3);
}

TEST_F (RenderContainers, AnRf64ChunkAfterTheAudioIsFoundByItsSixtyFourBitSize)
{
    // RF64 leaves the 32-bit sizes at 0xFFFFFFFF and keeps the real ones in ds64: a chunk
    // after the audio is found only by walking past the data chunk with its 64-bit size.
    ASSERT_TRUE (writeSound (file ("in.wav"), SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 48000, loudNoise (2, frames, 0.5)));
    juce::MemoryBlock bytes;
    file ("in.wav").loadFileAsData (bytes);
    juce::MemoryOutputStream out;
    out << bytes;
    // The audio is 20000 * 6 = 120000 bytes, an even length, so the new chunk can start right
    // after it with no pad byte. It adds 12 bytes: id, size and a count of zero.
    out.write ("cue ", 4);
    out.writeInt (4);
    out.writeInt (0); // a cue list of no points
    auto block = out.getMemoryBlock();
    auto* b = static_cast<char*> (block.getData());
    const auto ds64 = std::search (b, b + block.getSize(), "ds64", "ds64" + 4) - b;
    // The file grew by the cue chunk, so the RIFF size in ds64 must grow too. The data size in the
    // next field stays as it is, because the audio did not change.
    const auto riffSize = static_cast<juce::uint64> (block.getSize() - 8);
    for (int i = 0; i < 8; ++i) // ds64's RIFF size, little-endian
        b[ds64 + 8 + i] = static_cast<char> ((riffSize >> (8 * i)) & 0xff);
    file ("in.wav").replaceWithData (block.getData(), block.getSize());

    const auto run = runTool (folder, { "in.wav", "out.wav", "--set", "bypass=on" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    const auto source = readStored (file ("in.wav")), rendered = readStored (file ("out.wav"));
    EXPECT_EQ (rendered.length(), frames);
    EXPECT_TRUE (rendered.codes == source.codes) << "the audio was read from the wrong place";

    juce::MemoryBlock written;
    file ("out.wav").loadFileAsData (written);
    const auto* w = static_cast<const char*> (written.getData());
    EXPECT_NE (std::search (w, w + written.getSize(), "cue ", "cue " + 4), w + written.getSize()) << "the chunk after the audio was lost";
}

TEST_F (RenderContainers, AnAifcOutputIsAiffC)
{
    struct Case
    {
        Depth depth;
        const char* form; // the FORM type the file starts with
    };
    // AIFF-C where its compression type is one other tools read, plain AIFF where
    // libsndfile has none: sox must read every one of them.
    const Case cases[] = { { { 16, false }, "AIFC" }, { { 32, true }, "AIFC" }, { { 24, false }, "AIFF" },
                           { { 32, false }, "AIFF" }, { { 8, false }, "AIFF" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.depth));
        writeWav (file ("in.wav"), { 2, 48000, c.depth.bits, c.depth.isFloat }, loudNoise (2, frames, 0.5));
        const auto run = runTool (folder, { "in.wav", "out.aifc", "--set", "bypass=on" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The warning and the form must agree: it appears exactly for the cases that come out as
        // plain AIFF.
        EXPECT_EQ (run.err.contains ("written as plain AIFF"), juce::String (c.form) == "AIFF") << run.err;

        juce::MemoryBlock bytes;
        file ("out.aifc").loadFileAsData (bytes);
        // The form type sits in bytes 8 to 11, after "FORM" and its 32-bit size, so the file must
        // be longer than that before those bytes are read.
        ASSERT_GT (bytes.getSize(), 12u);
        EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + 8, 4), c.form);
        EXPECT_TRUE (readStored (file ("out.aifc")).codes == readStored (file ("in.wav")).codes) << "not the input, bit for bit";

        // The file is also given to a separate reader, since libsndfile agreeing with its own
        // output would not show that other tools can read it. sox's messages go to a file so that
        // a failure can print them.
        const auto sox = "cd '" + folder.getFullPathName() + "' && sox out.aifc -t wav by-sox.wav 2> sox.txt";
        EXPECT_EQ (std::system (sox.toRawUTF8()), 0) << file ("sox.txt").loadFileAsString();
        const auto bySox = readStored (file ("by-sox.wav")), input = readStored (file ("in.wav"));
        if (! c.depth.isFloat)
        {
            // Integer samples must match exactly; the tolerance below is for the float case.
            EXPECT_TRUE (bySox.codes == input.codes) << "sox reads another sound";
            continue;
        }
        // sox reads a float sample into its 32-bit integers with 25 bits of precision.
        ASSERT_EQ (bySox.codes.size(), input.codes.size());
        float largest = 0.0f;
        for (size_t ch = 0; ch < input.codes.size(); ++ch)
        {
            ASSERT_EQ (bySox.codes[ch].size(), input.codes[ch].size());
            for (size_t i = 0; i < input.codes[ch].size(); ++i)
                largest = std::max (largest, std::abs (asFloat (bySox.codes[ch][i]) - asFloat (input.codes[ch][i])));
        }
        // 25 bits spread over the range -1 to 1 give steps of 2^-24, and rounding to the nearest
        // step is off by at most half of one, 2^-25.
        EXPECT_LE (largest, 0x1p-25f) << "sox reads another sound";
    }
}

TEST_F (RenderContainers, AnEmptyInputGivesAnEmptyFileThatReadsBackOrARefusal)
{
    // A trim of zero length leaves a valid WAV header with no samples behind it.
    const auto sox = "cd '" + folder.getFullPathName() + "' && sox -n -r 48000 -b 16 -c 2 empty.wav trim 0 0";
    ASSERT_EQ (std::system (sox.toRawUTF8()), 0);
    struct Case
    {
        const char* out;
        bool written; // false: libsndfile 1.2.0 makes no readable empty file of the kind
    };
    const Case cases[] = { { "out.wav", true },  { "out.w64", true },   { "out.aiff", true },  { "out.aifc", true },
                           { "out.caf", true },  { "out.ogg", true },   { "out.flac", false }, { "out.mp3", false },
                           { "out.opus", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        const auto run = runTool (folder, { "empty.wav", c.out });
        if (! c.written)
        {
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_TRUE (run.err.startsWith ("lumbrel-render: cannot write an empty ") && ! run.err.containsChar ('\n')) << run.err;
            // The pattern also matches names with something in front of "out.", such as a
            // temporary file. It would match earlier outputs too, which is why each successful
            // case deletes its own at the end of the loop.
            EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*out.*").isEmpty()) << "a file was left behind";
            continue;
        }
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // Reading the empty file back through the tool shows more than a clean exit does: the
        // header has to be good enough to open again.
        const auto again = runTool (folder, { c.out, "again.wav", "-q" });
        EXPECT_EQ (again.exitCode, 0) << "the tool cannot read its own output: " << again.err;
        EXPECT_EQ (readStored (file ("again.wav")).length(), 0);
        file (c.out).deleteFile();
    }
}

TEST_F (RenderContainers, SixtyFourBitFloatsThatGoOutUnchangedComeBackWhole)
{
    // Noise of full 53-bit precision: rounded to 32-bit floats, every sample would change.
    ASSERT_TRUE (writeSound (file ("in.wav"), SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 48000, loudNoise (2, frames, 0.5)));
    const auto source = decodedSamples<double> (file ("in.wav"));
    // Both channels are in one list, so 20000 frames give 40000 values. The check rules out two
    // empty lists comparing as equal later.
    ASSERT_EQ (source.size(), 2u * frames);

    struct Case
    {
        const char* out;
        juce::StringArray options;
        bool whole; // false: processed, at 32-bit float precision, and said
    };
    // Unchanged audio is reached in two ways, by bypass and by a mix of 0, and both must keep full
    // precision. The last case changes the level, so it goes through 32-bit processing and has to
    // warn.
    const Case cases[] = {
        { "out.wav", { "--set", "bypass=on" }, true },   { "out.w64", { "--set", "bypass=on" }, true },
        { "out.aiff", { "--set", "bypass=on" }, true },  { "out.caf", { "--set", "bypass=on" }, true },
        { "mix0.wav", { "--set", "mix=0" }, true },      { "quieter.wav", { "--set", "output=-1dB", "--set", "depth=0" }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        juce::StringArray args { "in.wav", c.out };
        args.addArray (c.options);
        const auto run = runTool (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.err.contains ("64-bit float samples are processed at 32-bit float precision"), ! c.whole) << run.err;
        // Holds for the processed case too: the output is still stored as 64-bit, even though its
        // samples were computed at less precision.
        EXPECT_EQ (readStored (file (c.out)).bits, 64u);
        if (c.whole)
        {
            EXPECT_TRUE (decodedSamples<double> (file (c.out)) == source) << "not the input, bit for bit";
        }
        // The summary line has to be printed whether the samples were copied whole or processed.
        EXPECT_TRUE (run.out.contains (" -> ") && run.out.contains (" over 0 dBFS")) << run.out;
    }
}

TEST_F (RenderContainers, ALossyOutputsPeakIsTheDecodedFiles)
{
    // A square wave at -0.1 dBFS: its encoders' ringing decodes well above full scale.
    const auto sox = "cd '" + folder.getFullPathName() + "' && sox -n -r 48000 -b 16 -c 2 square.wav synth 2 square 1000 gain -0.1";
    ASSERT_EQ (std::system (sox.toRawUTF8()), 0);
    // Decodes the whole file to floats, which can go past 1.0, and returns the largest magnitude
    // in dB. A file that will not open leaves the peak at 0, whose logarithm is minus infinity, so
    // the checks below fail.
    auto decodedPeakDb = [] (const juce::File& f) {
        SF_INFO info {};
        SNDFILE* s = sf_open (f.getFullPathName().toRawUTF8(), SFM_READ, &info);
        float peak = 0.0f, block[4096];
        for (sf_count_t got; s != nullptr && (got = sf_read_float (s, block, 4096)) > 0;)
            for (sf_count_t i = 0; i < got; ++i)
                peak = std::max (peak, std::abs (block[i]));
        if (s != nullptr)
            sf_close (s);
        return 20.0 * std::log10 (peak);
    };
    struct Case
    {
        const char* out;
        bool lossy;
    };
    const Case cases[] = { { "out.mp3", true }, { "out.ogg", true }, { "out.opus", true }, { "out.wav", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        const auto run = runTool (folder, { "square.wav", c.out, "--set", "bypass=on" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto peak = decodedPeakDb (file (c.out));
        if (c.lossy)
        {
            ASSERT_GT (peak, 0.1) << "the encoder's ringing no longer goes over: the case tests nothing";
        }
        // Takes the number printed between "peak " and " dBFS" in the summary.
        const auto said = run.out.fromFirstOccurrenceOf ("peak ", false, false).upToFirstOccurrenceOf (" dBFS", false, false);
        // A figure printed to one decimal can be off by up to 0.05 dB; the extra 0.001 leaves room
        // for rounding at the boundary.
        EXPECT_NEAR (said.getDoubleValue(), peak, 0.051) << run.out;
        EXPECT_EQ (run.out.contains (" dBFS as decoded, "), c.lossy) << run.out;
    }
}

TEST_F (RenderContainers, AChunkThatLibsndfilePadsIsSaidToBe)
{
    // libsndfile pads the chunks it writes itself: these are put in by hand, each followed
    // by RIFF's pad byte when its length is odd.
    writeWav (file ("plain.wav"), { 2, 48000, 16 }, loudNoise (2, frames, 0.5));
    juce::MemoryBlock bytes;
    file ("plain.wav").loadFileAsData (bytes);
    const auto* b = static_cast<const char*> (bytes.getData());
    const auto data = static_cast<size_t> (std::search (b, b + bytes.getSize(), "data", "data" + 4) - b);

    struct Case
    {
        const char* text;
        const char* says; // nullptr: kept as it was, unsaid
    };
    // The stored length goes up to the next multiple of four: 5 and 6 both become 8, while 8 stays
    // as it is and needs no warning. "Hello!" shows that an even length, enough for RIFF, is still
    // padded.
    const Case cases[] = {
        { "Hello", "warning: the input's note (5 bytes, written as 8) chunk is padded with zero bytes inside the chunk" },
        { "Hello!", "warning: the input's note (6 bytes, written as 8) chunk is padded with zero bytes inside the chunk" },
        { "Hello, w", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto size = std::strlen (c.text);
        juce::MemoryOutputStream out;
        out.write (b, data);
        out.write ("note", 4);
        // The size field gives the true length and leaves out the pad byte: "Hello" is declared as
        // 5 bytes though 6 follow, and a reader has to skip the sixth.
        out.writeInt (static_cast<int> (size));
        out.write (c.text, size);
        if (size % 2 != 0)
            out.writeByte (0);
        out.write (b + data, bytes.getSize() - data);
        auto block = out.getMemoryBlock();
        const auto total = static_cast<juce::uint32> (block.getSize() - 8);
        for (int i = 0; i < 4; ++i) // little-endian, as RIFF sizes are
            static_cast<char*> (block.getData())[4 + i] = static_cast<char> ((total >> (8 * i)) & 0xff);
        file ("in.wav").replaceWithData (block.getData(), block.getSize());

        const auto written = renderWarningAsSaid ({ "in.wav", "out.wav", "-q" }, c.says);
        const auto* w = static_cast<const char*> (written.getData());
        const auto* note = std::search (w, w + written.getSize(), "note", "note" + 4);
        ASSERT_NE (note, w + written.getSize()) << "the chunk was lost";
        // Skips the 8 bytes of id and size, then compares just the original length, so zero bytes
        // added after the text do not count against it.
        EXPECT_EQ (std::memcmp (note + 8, c.text, size), 0) << "the chunk's bytes were not kept";
    }
}
