/*
 * Pushes audio through the processor block by block and writes it back in step with the input,
 * despite the engine's delay. In renderStream, InputHistory reads a block and remembers its stored
 * values, the processor changes the block, and OutputConverter writes the samples that answer to
 * real input, looking up remembered values by sample index. Both helpers use the same sample form:
 * ints that hold either left-justified integers or the bits of floats. copyStream bypasses the
 * processor, and renderBuffer runs renderStream on memory in place of files.
 */
#include "RenderLoop.h"

#include "plugin/PluginProcessor.h"

#include <cmath>

namespace lumbrel::render
{
namespace
{
// JUCE hands over integer samples of any depth at the top of 32 bits, so one factor serves them
// all: 1073741824 gives 0.5. A float keeps only 24 significant bits, so a deeper sample may be
// rounded here, which is why exact copies use the stored int instead.
float toFloat (int stored, bool isFloat)
{
    if (isFloat)
    {
        float f;
        std::memcpy (&f, &stored, sizeof f);
        return f;
    }
    return static_cast<float> (stored) * (1.0f / 2147483648.0f);
}

int floatBits (float f)
{
    int stored;
    std::memcpy (&stored, &f, sizeof stored);
    return stored;
}

void setLayout (LumbrelProcessor& p, int mainChannels, int sidechainChannels)
{
    auto set = [] (int n) { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (mainChannels));
    layout.inputBuses.add (set (sidechainChannels));
    layout.outputBuses.add (set (mainChannels));
    if (! p.setBusesLayout (layout))
        throw Failure ("only mono and stereo files can be processed");
}

/** The main input, read a block at a time, with the exact stored value of each of the
    last `latency + block` samples kept for the moment its processed sample comes out. */
struct InputHistory
{
    // Members are initialised in the order they are declared, and stored is sized from capacity,
    // so capacity must stay declared above it.
    InputHistory (juce::AudioFormatReader& r, int ch, int block, int latency, bool isFloat)
        : reader (r), channels (ch), capacity (block + latency), sourceIsFloat (isFloat),
          stored (static_cast<size_t> (ch * capacity)),
          scratch (static_cast<size_t> (ch), std::vector<int> (static_cast<size_t> (block)))
    {
    }

    /** Reads the next block; returns the input's length, which shrinks to what the file holds
        when it ends before its header said. */
    juce::int64 read (juce::int64 start, int n, juce::int64 length, juce::AudioBuffer<float>& block, RenderStats& stats)
    {
        // Whatever the reader does not fill stays zero. With a length of 1000 and blocks of 512,
        // the block at 512 gets 488 samples and 24 zeros, and the blocks after it are the silence
        // that pushes the delayed samples out.
        for (auto& c : scratch)
            std::fill (c.begin(), c.end(), 0);
        if (start < length)
        {
            const int count = static_cast<int> (std::min<juce::int64> (n, length - start));
            int* dest[2] = { scratch[0].data(), channels > 1 ? scratch[1].data() : nullptr };
            if (! reader.read (dest, channels, start, count, false))
                length = std::min (length, reader.lengthInSamples);
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            const int* in = scratch[static_cast<size_t> (ch)].data();
            float* out = block.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                // Kept before the checks below, so a value the engine gets as silence can still be
                // written exactly as stored.
                at (ch, start + i) = in[i];
                out[i] = toFloat (in[i], sourceIsFloat);
                // One NaN in a transform frame would make the engine silence the whole frame,
                // and so would a value whose square overflows: both are given as silence.
                if (! std::isfinite (out[i]))
                    stats.nonFinite.note (start + i, ch);
                else if (std::abs (out[i]) > farPastAnySound)
                    stats.farPastLimit.note (start + i, ch);
                else
                    continue;
                out[i] = 0.0f;
            }
        }
        return length;
    }

    // Each channel has its own ring of capacity slots. With a block of 512 and a latency of 1024
    // there are 1536: sample 1536 takes the slot of sample 0, by which time the oldest sample
    // still to be written is 512. The index must not be negative.
    int& at (int ch, juce::int64 t) { return stored[static_cast<size_t> (ch * capacity + static_cast<int> (t % capacity))]; }

    juce::AudioFormatReader& reader;
    const int channels, capacity;
    const bool sourceIsFloat;
    std::vector<int> stored;
    std::vector<std::vector<int>> scratch;
};

/** Turns processed floats into the writer's samples: integer codes rounded to nearest
    (with TPDF dither if asked) and clipped to the largest code, or floats. */
struct OutputConverter
{
    OutputConverter (juce::AudioFormatWriter& w, const Conversion& c, int ch, int block)
        : writer (w), conversion (c), channels (ch),
          samples (static_cast<size_t> (ch), std::vector<int> (static_cast<size_t> (block)))
    {
        // The input's stored values can go out unchanged when the output holds every one of them.
        keepsExactValues = keepsStoredValues (c.source, c.target);
    }

    void write (const juce::AudioBuffer<float>& block, int offset, int count, juce::int64 firstSample,
                InputHistory& input, RenderStats& stats)
    {
        // Integer codes only: a float target (32 or 64 bits) never reaches them.
        const int integerBits = juce::jlimit (8, 32, conversion.target.bits);
        // For 16 bits the scale is 32768, the codes run from -32768 to 32767, and the shift of 16
        // puts a code at the top of the 32-bit int the writer takes.
        const double scale = std::ldexp (1.0, integerBits - 1);
        const auto largest = static_cast<juce::int64> (scale) - 1;
        const int shift = 32 - integerBits;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* y = block.getReadPointer (ch, offset);
            int* out = samples[static_cast<size_t> (ch)].data();
            for (int i = 0; i < count; ++i)
            {
                const int stored = input.at (ch, firstSample + i);
                const float processed = conversion.identity ? toFloat (stored, conversion.source.isFloat) : y[i];
                const float value = std::isfinite (processed) ? processed : 0.0f;
                float written = std::abs (value); // the peak is the written file's, after clipping

                if (conversion.identity && keepsExactValues)
                {
                    // No conversion is needed between integer depths: a 16-bit sample in the top
                    // half of the int is already the same sample in 24 bits, with zeros below.
                    out[i] = stored;
                }
                else if (conversion.target.isFloat)
                {
                    out[i] = floatBits (value);
                    stats.overFullScale += std::abs (value) > 1.0f ? 1 : 0;
                }
                else
                {
                    double code = static_cast<double> (value) * scale;
                    // The difference of two draws from 0 up to 1 is triangular between -1 and 1
                    // code. Draws are taken one channel after the other within a block, so in a
                    // stereo render the block size decides which sample gets which draw.
                    if (conversion.dither)
                        code += random.nextDouble() - random.nextDouble();
                    // Far past full scale is clipped all the same; llround must not see it.
                    auto q = static_cast<juce::int64> (std::llround (juce::jlimit (-2.0 * scale, 2.0 * scale, code)));
                    // There is one more code below zero than above: at 16 bits, 1.0 becomes 32768,
                    // is clipped to 32767 and counted, while -1.0 fits. The test follows rounding
                    // and dither, so a value just under full scale can be clipped too.
                    if (q > largest || q < -largest - 1)
                    {
                        q = juce::jlimit (-largest - 1, largest, q);
                        ++stats.overFullScale;
                    }
                    // Shifted as unsigned, since a left shift of a negative int is undefined
                    // before C++20; code -1 at 16 bits becomes 0xFFFF0000.
                    out[i] = static_cast<int> (static_cast<juce::uint32> (q) << shift);
                    written = static_cast<float> (std::abs (static_cast<double> (q)) / scale);
                }
                stats.peak = std::max (stats.peak, written);
            }
        }

        // JUCE writers find the end of the channel list by a null pointer, so the third entry
        // stays null for stereo.
        const int* pointers[3] = { samples[0].data(), channels > 1 ? samples[1].data() : nullptr, nullptr };
        if (! writer.write (pointers, count))
            throw Failure ("could not write the output (disk full?)");
    }

    juce::AudioFormatWriter& writer;
    const Conversion conversion;
    const int channels;
    std::vector<std::vector<int>> samples;
    bool keepsExactValues = false;
    juce::Random random { 0x4c756d62 }; // a fixed seed: the same render gives the same file
};
} // namespace

RenderStats renderStream (LumbrelProcessor& p, juce::AudioFormatReader& main, juce::int64 length,
                          juce::AudioFormatReader* sidechain, juce::AudioFormatWriter& writer,
                          const Conversion& conversion, int blockSize, const Progress& progress)
{
    const int channels = static_cast<int> (main.numChannels);
    const int sidechainChannels = sidechain != nullptr ? std::min (2, static_cast<int> (sidechain->numChannels)) : 0;
    setLayout (p, channels, sidechainChannels);
    p.engines.options.measureLargestCut = true; // frame by frame, whatever the block size
    p.prepareToPlay (main.sampleRate, blockSize);
    // Asked for only after the layout is set and the processor prepared. The history's size and
    // the alignment below both rest on this one value, so the latency must not change during the
    // render.
    const int latency = p.getLatencySamples();

    InputHistory input (main, channels, blockSize, latency, conversion.source.isFloat);
    OutputConverter output (writer, conversion, channels, blockSize);
    juce::AudioBuffer<float> block (channels + sidechainChannels, blockSize), sidechainBlock (std::max (1, sidechainChannels), blockSize);
    juce::MidiBuffer midi;

    RenderStats stats;
    stats.sampleRate = main.sampleRate;
    stats.integerOutput = ! conversion.target.isFloat;

    // The tail carries the last input out of the engine. `length` is what the header
    // promised until the file turns out to hold less.
    for (juce::int64 start = 0; start < length + latency; start += blockSize)
    {
        const juce::int64 total = length + latency;
        const int n = static_cast<int> (std::min<juce::int64> (blockSize, total - start));
        block.setSize (channels + sidechainChannels, n, false, false, true);

        length = input.read (start, n, length, block, stats);

        if (sidechain != nullptr)
        {
            sidechainBlock.setSize (sidechainChannels, n, false, false, true);
            sidechainBlock.clear();
            if (start < sidechain->lengthInSamples)
                sidechain->read (&sidechainBlock, 0, static_cast<int> (std::min<juce::int64> (n, sidechain->lengthInSamples - start)),
                                 start, true, sidechainChannels > 1);
            for (int ch = 0; ch < sidechainChannels; ++ch)
                block.copyFrom (channels + ch, 0, sidechainBlock, ch, 0, n);
        }

        p.processBlock (block, midi);

        // With a latency of 700 and blocks of 512, the first block is skipped whole; the second
        // skips 188, so first is 0 and up to 324 samples are written. While whole blocks are
        // skipped first may be negative, but count is then 0 and nothing is written.
        const int skip = static_cast<int> (juce::jlimit<juce::int64> (0, n, latency - start));
        const auto first = start + skip - latency;
        const int count = static_cast<int> (std::min<juce::int64> (n - skip, length - first));
        if (count > 0)
            output.write (block, skip, count, first, input, stats);

        if (progress)
            progress (static_cast<double> (start + n) / static_cast<double> (length + latency));
    }
    stats.frames = length;
    stats.largestReductionDb = p.engines.largestCutDb();
    return stats;
}

// Frames are counted as they are read, so length is an upper limit: an early end stops the loop,
// and frames holds what was copied. The samples are measured on the way but not altered.
RenderStats copyStream (SoundFileReader& main, juce::int64 length, SoundFileWriter& writer, int blockSize,
                        const Progress& progress)
{
    const int channels = static_cast<int> (main.numChannels);
    std::vector<double> block (static_cast<size_t> (blockSize * channels));
    RenderStats stats;
    stats.sampleRate = main.sampleRate;
    stats.integerOutput = false;
    while (stats.frames < length)
    {
        const int n = main.readDoubles (block.data(), static_cast<int> (std::min<juce::int64> (blockSize, length - stats.frames)));
        if (n <= 0)
            break;
        for (int i = 0; i < n * channels; ++i)
        {
            const double value = block[static_cast<size_t> (i)];
            const auto sample = stats.frames + i / channels;
            if (! std::isfinite (value))
            {
                // An infinity would otherwise become the peak and count as over full scale. The
                // sample is still written, with the rest of its block.
                stats.nonFinite.note (sample, i % channels);
                continue;
            }
            if (std::abs (value) > farPastAnySound)
                stats.farPastLimit.note (sample, i % channels);
            stats.peak = std::max (stats.peak, static_cast<float> (std::abs (value)));
            stats.overFullScale += std::abs (value) > 1.0 ? 1 : 0;
        }
        if (! writer.writeDoubles (block.data(), n))
            throw Failure ("could not write the output (disk full?)");
        stats.frames += n;
        if (progress && length < unknownLength)
            progress (static_cast<double> (stats.frames) / static_cast<double> (length));
    }
    return stats;
}

namespace
{
/** A buffer in memory seen as a float file, and a float file written into one. */
struct BufferReader : juce::AudioFormatReader
{
    // Declares 32-bit floats, so the ints that readSamples fills must hold float bits. The buffer
    // is held by reference and must outlive the reader.
    BufferReader (const juce::AudioBuffer<float>& b, double rate) : juce::AudioFormatReader (nullptr, "buffer"), buffer (b)
    {
        sampleRate = rate;
        numChannels = static_cast<unsigned> (b.getNumChannels());
        lengthInSamples = b.getNumSamples();
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int n) override
    {
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                for (int i = 0; i < n; ++i)
                    dest[ch][offset + i] = floatBits (start + i < lengthInSamples && ch < buffer.getNumChannels()
                                                          ? buffer.getSample (ch, static_cast<int> (start + i))
                                                          : 0.0f);
        return true;
    }

    const juce::AudioBuffer<float>& buffer;
};

struct BufferWriter : juce::AudioFormatWriter
{
    explicit BufferWriter (juce::AudioBuffer<float>& b) : juce::AudioFormatWriter (nullptr, "buffer", 48000.0, static_cast<unsigned> (b.getNumChannels()), 32), buffer (b)
    {
        usesFloatingPointData = true;
    }

    // The position carries on from call to call, so all calls together must not bring more samples
    // than the buffer has; renderStream stops at its length, which renderBuffer sets to the
    // buffer's own.
    bool write (const int** samples, int n) override
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, position + i, toFloat (samples[ch][i], true));
        position += n;
        return true;
    }

    juce::AudioBuffer<float>& buffer;
    int position = 0;
};
} // namespace

float renderBuffer (LumbrelProcessor& p, juce::AudioBuffer<float>& audio, double sampleRate, int blockSize)
{
    // Reading from a copy keeps the output written into audio out of the input. The copy must stay
    // declared before the reader, which refers to it.
    const auto source = audio;
    BufferReader reader (source, sampleRate);
    BufferWriter writer (audio);
    const SampleFormat floats { 32, true };
    return renderStream (p, reader, source.getNumSamples(), nullptr, writer, { floats, floats, false }, blockSize).largestReductionDb;
}
} // namespace lumbrel::render
