/*
 * Reads WAV files into JUCE's 32-bit sample buffers and writes such buffers back as WAV. The
 * reader parses the chunks once, in open, and keeps the layout and the place of the samples;
 * readSamples then seeks and decodes on demand. The writer puts down a header with zero counts,
 * appends interleaved samples, and rewrites the header with the real counts in its destructor, so
 * the file is complete only once the writer is gone. Both sides share the rule that integers fill
 * the top bits of an int, while floats are stored as their bit pattern in the same int.
 */
#include "WavFile.h"

namespace lumbrel::render
{
namespace
{
// Values of the first field of a fmt chunk: integer PCM, IEEE float, and extensible, which moves
// the real tag into the sub-format GUID.
constexpr juce::uint16 pcmTag = 1, floatTag = 3, extensibleTag = 0xfffe;
// The tail every WAVE_FORMAT_EXTENSIBLE sub-format GUID shares after its two-byte tag.
constexpr juce::uint8 guidTail[14] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };

// Chunk names have no terminating zero, so the explicit length is what stops the read after four
// bytes.
juce::String fourCC (const char* bytes) { return juce::String (juce::CharPointer_ASCII (bytes), 4); }

// Both open and the writer's constructor rely on this list. Each size in it is a whole number of
// bytes, which keeps the divisions by 8 elsewhere exact; a 12-bit or 20-bit sample size is
// refused.
bool supported (bool isFloat, int bits)
{
    return isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}
} // namespace

//==============================================================================
WavReader::WavReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "WAV file") {}

// Takes the stream over whatever the outcome, so a caller that gets null cannot try another reader
// on it. A stream that lacks the RIFF or RF64 and WAVE marks gives null with whyNot left alone;
// the later failures set it.
std::unique_ptr<WavReader> WavReader::open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot)
{
    char head[12] = {};
    if (stream->read (head, 12) != 12 || (fourCC (head) != "RIFF" && fourCC (head) != "RF64")
        || fourCC (head + 8) != "WAVE")
        return nullptr;

    const bool rf64 = fourCC (head) == "RF64";
    const auto fileSize = stream->getTotalLength();
    // The reader owns its input from here on, so each early return below deletes the stream along
    // with it. The stream pointer is null after this, hence the reference to the reader's own
    // input.
    std::unique_ptr<WavReader> r (new WavReader (stream.release()));
    auto& in = *r->input;

    // -1 means not seen yet. It has to differ from 0, since a data chunk of no bytes is accepted
    // and gives a file of zero frames.
    juce::int64 dataSize = -1, ds64DataSize = -1;
    bool haveFormat = false;
    int formatTag = 0;

    while (in.getPosition() + 8 <= fileSize)
    {
        char id[4];
        in.read (id, 4);
        // Sizes are unsigned on disk; without the cast, one of 2 GB or more would come out
        // negative.
        const auto size = static_cast<juce::uint32> (in.readInt());
        const auto start = in.getPosition();
        const auto name = fourCC (id);

        if (name == "fmt " && size < 16)
        {
            whyNot = "WAV file with a format chunk too short to read";
            return nullptr;
        }
        if (name == "fmt ")
        {
            formatTag = static_cast<juce::uint16> (in.readShort());
            r->numChannels = static_cast<unsigned> (static_cast<juce::uint16> (in.readShort()));
            r->sampleRate = static_cast<juce::uint32> (in.readInt());
            // Passes over the byte rate and the block size. The frame size is worked out below
            // from channels and bits instead.
            in.skipNextBytes (6);
            r->bitsPerSample = static_cast<unsigned> (static_cast<juce::uint16> (in.readShort()));
            if (formatTag == extensibleTag && size >= 40)
            {
                // Skips the extension size and the valid-bits field, so the container size alone
                // decides how samples are decoded. The mask follows, then the real tag in the
                // first two bytes of the GUID. An extensible chunk shorter than 40 bytes keeps the
                // extensible tag and is refused further down.
                in.skipNextBytes (4);
                r->layout.extensible = true;
                r->layout.channelMask = static_cast<juce::uint32> (in.readInt());
                formatTag = static_cast<juce::uint16> (in.readShort());
            }
            haveFormat = true;
        }
        else if (name == "ds64" && rf64)
        {
            // The first 8 bytes are the RIFF size, which is not needed. The data size after it is
            // used only if this chunk comes before data.
            in.skipNextBytes (8);
            ds64DataSize = in.readInt64();
        }
        else if (name == "data")
        {
            r->dataStart = start;
            // In RF64 a 32-bit size of all ones says that the real one is in ds64. In plain RIFF
            // the same value is taken literally, and the length is cut to the file's size below.
            dataSize = (rf64 && size == 0xffffffffu && ds64DataSize >= 0) ? ds64DataSize : static_cast<juce::int64> (size);
            if (start + dataSize >= fileSize)
                break; // nothing after the samples, or they run past the end of the file
        }
        else if (name != "fact" && name != "JUNK" && name != "ds64" && size <= (16u << 20))
        {
            // Kept as found, header and padding included, for a WAV output to carry over.
            const auto padded = static_cast<size_t> (size + (size & 1u));
            const auto offset = r->layout.otherChunks.size();
            // A 5-byte chunk takes 8 + 6 = 14 bytes here, since chunks are padded to an even
            // length. Zero filling covers a chunk cut off by the end of the file. The resize may
            // move the vector's storage, so dest is taken only afterwards.
            r->layout.otherChunks.resize (offset + 8 + padded, 0);
            auto* dest = r->layout.otherChunks.data() + offset;
            std::memcpy (dest, id, 4);
            const auto le = juce::ByteOrder::swapIfBigEndian (size);
            std::memcpy (dest + 4, &le, 4);
            in.read (dest + 8, static_cast<int> (padded));
        }

        in.setPosition (start + static_cast<juce::int64> (size) + (size & 1u));
    }

    if (! haveFormat || dataSize < 0)
    {
        whyNot = haveFormat ? "WAV file without a data chunk" : "WAV file without a format chunk";
        return nullptr;
    }

    // For an extensible file, formatTag already holds the tag from the GUID, so both header forms
    // go through the same test.
    r->usesFloatingPointData = formatTag == floatTag;
    r->layout.isFloat = r->usesFloatingPointData;
    const int bits = static_cast<int> (r->bitsPerSample);
    if ((formatTag != pcmTag && formatTag != floatTag) || ! supported (r->usesFloatingPointData, bits))
    {
        whyNot = "WAV file of an unsupported sample format (format tag " + juce::String (formatTag)
                 + ", " + juce::String (bits) + " bits)";
        return nullptr;
    }
    // Must come before the divisions below: no channels would make bytesPerFrame zero.
    if (r->numChannels == 0 || r->sampleRate <= 0.0)
    {
        whyNot = "WAV file with no channels or no sample rate";
        return nullptr;
    }

    // 24-bit stereo has 2 * 24 / 8 = 6 bytes per frame. A data chunk claiming 6000 bytes declares
    // 1000 frames, but if only 4500 bytes follow its header, lengthInSamples is 750. An incomplete
    // last frame is dropped by the integer division.
    r->bytesPerFrame = static_cast<int> (r->numChannels) * bits / 8;
    r->declaredLength = std::max<juce::int64> (0, dataSize) / r->bytesPerFrame;
    r->lengthInSamples = std::min (r->declaredLength, (fileSize - r->dataStart) / r->bytesPerFrame);
    return r;
}

// Frames past the end are zeroed rather than reported as an error: with 1000 frames in the file, a
// request for 256 from frame 900 decodes 100 and clears the other 156. A null channel pointer
// means that the caller does not want that channel.
bool WavReader::readSamples (int* const* dest, int numDestChannels, int offset, juce::int64 startSample, int numSamples)
{
    const int available = static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, lengthInSamples - startSample));
    for (int ch = 0; ch < numDestChannels; ++ch)
        if (dest[ch] != nullptr && available < numSamples)
            std::fill (dest[ch] + offset + available, dest[ch] + offset + numSamples, 0);
    if (available <= 0)
        return true;

    const auto bytes = static_cast<size_t> (available) * static_cast<size_t> (bytesPerFrame);
    if (bytes > rawSize)
        raw.allocate (rawSize = bytes, false);
    input->setPosition (dataStart + startSample * bytesPerFrame);
    const int got = input->read (raw.get(), static_cast<int> (bytes));
    if (got < static_cast<int> (bytes))
        std::memset (raw.get() + std::max (got, 0), 0, bytes - static_cast<size_t> (std::max (got, 0)));

    const int bytesPerSample = static_cast<int> (bitsPerSample) / 8;
    for (int ch = 0; ch < std::min (numDestChannels, static_cast<int> (numChannels)); ++ch)
    {
        if (dest[ch] == nullptr)
            continue;
        auto* out = dest[ch] + offset;
        // Each channel is picked out of the interleaved frames by its own start and a whole-frame
        // step: in 16-bit stereo, channel 1 starts at byte 2 and moves on by 4.
        const auto* p = reinterpret_cast<const juce::uint8*> (raw.get()) + ch * bytesPerSample;
        for (int i = 0; i < available; ++i, p += bytesPerFrame)
        {
            if (usesFloatingPointData)
            {
                float f;
                if (bitsPerSample == 64)
                {
                    const auto bits = juce::ByteOrder::littleEndianInt64 (p);
                    double d;
                    std::memcpy (&d, &bits, sizeof d);
                    f = static_cast<float> (d);
                }
                else
                {
                    const auto bits = juce::ByteOrder::littleEndianInt (p);
                    std::memcpy (&f, &bits, sizeof f);
                }
                // The int buffer carries the float's bits, not a converted number;
                // usesFloatingPointData tells the caller to read them so. memcpy does this without
                // breaking the aliasing rules.
                std::memcpy (out + i, &f, sizeof f);
            }
            else
            {
                switch (bitsPerSample)
                {
                    case 8:
                        // 8-bit WAV is unsigned with its middle at 0x80, and flipping the top bit
                        // makes it signed: 0x80 becomes 0, and 0xC0 becomes 0x40000000, half of
                        // full scale.
                        out[i] = static_cast<int> (static_cast<juce::uint32> (p[0] ^ 0x80u) << 24);
                        break;
                    case 16:
                        // Shifting as unsigned avoids a left shift of a negative int. The sample
                        // 0xFFFE, which is -2, becomes 0xFFFE0000, with its sign in the top bit.
                        out[i] = static_cast<int> (static_cast<juce::uint32> (juce::ByteOrder::littleEndianShort (p)) << 16);
                        break;
                    case 24:
                        out[i] = static_cast<int> (static_cast<juce::uint32> (juce::ByteOrder::littleEndian24Bit (p)) << 8);
                        break;
                    default:
                        out[i] = static_cast<int> (juce::ByteOrder::littleEndianInt (p));
                        break;
                }
            }
        }
    }
    return true;
}

//==============================================================================
WavWriter::WavWriter (juce::OutputStream* destination, double rate, int channels, int bits, const WavLayout& l,
                      juce::int64 expectedFrames)
    : juce::AudioFormatWriter (destination, "WAV file", rate, static_cast<unsigned> (channels), static_cast<unsigned> (bits)),
      layout (l)
{
    usesFloatingPointData = layout.isFloat;
    jassert (supported (layout.isFloat, bits));
    const auto expectedBytes = static_cast<juce::uint64> (expectedFrames) * static_cast<juce::uint64> (channels * bits / 8);
    // Settled once, because ds64 takes 36 bytes ahead of the samples and cannot be put in later.
    // The 256 bytes are more than the header's own fields need. 32-bit stereo at 48000 Hz, at
    // 384000 bytes a second, goes over to RF64 after about 3 hours 6 minutes.
    rf64 = expectedBytes + layout.otherChunks.size() + 256 > 0xffffffffull;
    writeHeader();
}

// Finishes the file while the base class still holds the stream. An odd number of data bytes, such
// as 3 frames of 8-bit mono, gets a pad byte. The header is then rewritten at position 0, so the
// WAV must have begun there; a stream that cannot seek keeps the zero counts.
WavWriter::~WavWriter()
{
    const auto dataBytes = framesWritten * static_cast<juce::int64> (numChannels * bitsPerSample / 8);
    if ((dataBytes & 1) != 0)
        output->writeByte (0);
    output->flush();
    if (output->setPosition (0))
        writeHeader();
    output->flush();
}

// Runs before the first sample and again at the end, and must produce the same number of bytes
// both times, or the second run would overwrite samples or leave a gap. Its length depends only on
// layout and rf64, which stay fixed; framesWritten changes values, not sizes.
void WavWriter::writeHeader()
{
    const int bytesPerSample = static_cast<int> (bitsPerSample) / 8;
    const int blockAlign = static_cast<int> (numChannels) * bytesPerSample;
    const auto dataBytes = static_cast<juce::uint64> (framesWritten) * static_cast<juce::uint64> (blockAlign);
    const bool needsFact = layout.isFloat || layout.extensible;
    const int formatSize = layout.extensible ? 40 : (layout.isFloat ? 18 : 16);

    // Counts everything after the first 8 bytes of the file. For 100 frames of plain 16-bit stereo
    // that is 4 + 8 + 16 + 8 + 400 = 436, in a file of 444 bytes. The pad byte counts here but not
    // in the data chunk's own size.
    const auto riffSize = static_cast<juce::uint64> (4 + (rf64 ? 8 + 28 : 0) + 8 + formatSize + (needsFact ? 12 : 0))
                          + layout.otherChunks.size() + 8 + dataBytes + (dataBytes & 1);

    auto& out = *output;
    out.write (rf64 ? "RF64" : "RIFF", 4);
    out.writeInt (rf64 ? -1 : static_cast<int> (riffSize));
    out.write ("WAVE", 4);
    if (rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (static_cast<juce::int64> (riffSize));
        out.writeInt64 (static_cast<juce::int64> (dataBytes));
        out.writeInt64 (framesWritten);
        out.writeInt (0);
    }

    const auto tag = layout.isFloat ? floatTag : pcmTag;
    out.write ("fmt ", 4);
    out.writeInt (formatSize);
    out.writeShort (static_cast<short> (layout.extensible ? extensibleTag : tag));
    out.writeShort (static_cast<short> (numChannels));
    out.writeInt (static_cast<int> (sampleRate));
    out.writeInt (static_cast<int> (sampleRate) * blockAlign);
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (bitsPerSample));
    // Size of the extension that follows: 0 for plain float, 22 for extensible.
    if (formatSize > 16)
        out.writeShort (static_cast<short> (formatSize - 18));
    if (layout.extensible)
    {
        out.writeShort (static_cast<short> (bitsPerSample));
        out.writeInt (static_cast<int> (layout.channelMask));
        out.writeShort (static_cast<short> (tag));
        out.write (guidTail, sizeof guidTail);
    }
    if (needsFact)
    {
        out.write ("fact", 4);
        out.writeInt (4);
        out.writeInt (rf64 ? -1 : static_cast<int> (framesWritten));
    }
    // These already contain their own names, sizes and padding. They go ahead of data so that
    // samples can simply be appended at the end.
    if (! layout.otherChunks.empty())
        out.write (layout.otherChunks.data(), layout.otherChunks.size());
    out.write ("data", 4);
    out.writeInt (rf64 ? -1 : static_cast<int> (dataBytes));
}

// Interleaves one block and appends it. Every channel of the format needs a valid pointer in
// samples, as none is tested for null.
bool WavWriter::write (const int** samples, int numSamples)
{
    const int bytesPerSample = static_cast<int> (bitsPerSample) / 8;
    const int blockAlign = static_cast<int> (numChannels) * bytesPerSample;
    const auto bytes = static_cast<size_t> (numSamples) * static_cast<size_t> (blockAlign);
    if (bytes > rawSize)
        raw.allocate (rawSize = bytes, false);

    for (int ch = 0; ch < static_cast<int> (numChannels); ++ch)
    {
        auto* p = reinterpret_cast<juce::uint8*> (raw.get()) + ch * bytesPerSample;
        for (int i = 0; i < numSamples; ++i, p += blockAlign)
        {
            const int v = samples[ch][i];
            if (usesFloatingPointData)
            {
                float f;
                std::memcpy (&f, &v, sizeof f);
                if (bitsPerSample == 64)
                {
                    const double d = f;
                    juce::uint64 bits;
                    std::memcpy (&bits, &d, 8);
                    bits = juce::ByteOrder::swapIfBigEndian (bits);
                    std::memcpy (p, &bits, 8);
                }
                else
                {
                    juce::uint32 bits;
                    std::memcpy (&bits, &f, 4);
                    bits = juce::ByteOrder::swapIfBigEndian (bits);
                    std::memcpy (p, &bits, 4);
                }
            }
            else
            {
                const auto u = static_cast<juce::uint32> (v);
                switch (bitsPerSample)
                {
                    case 8:
                        p[0] = static_cast<juce::uint8> ((u >> 24) ^ 0x80u);
                        break;
                    case 16:
                        // Low byte first. The lower 16 bits are dropped without rounding:
                        // 0x12345678 is stored as 34 12.
                        p[0] = static_cast<juce::uint8> (u >> 16);
                        p[1] = static_cast<juce::uint8> (u >> 24);
                        break;
                    case 24:
                        p[0] = static_cast<juce::uint8> (u >> 8);
                        p[1] = static_cast<juce::uint8> (u >> 16);
                        p[2] = static_cast<juce::uint8> (u >> 24);
                        break;
                    default:
                        p[0] = static_cast<juce::uint8> (u);
                        p[1] = static_cast<juce::uint8> (u >> 8);
                        p[2] = static_cast<juce::uint8> (u >> 16);
                        p[3] = static_cast<juce::uint8> (u >> 24);
                        break;
                }
            }
        }
    }

    // After one failure nothing more is appended, so framesWritten counts only blocks the stream
    // accepted. The return sets the flag and yields false.
    if (failed || ! output->write (raw.get(), bytes))
        return ! (failed = true);
    framesWritten += numSamples;
    return true;
}
} // namespace lumbrel::render
