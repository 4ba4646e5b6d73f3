/*
 * Writes audio into a TemporaryFile through libsndfile, and separately decodes a finished file to
 * measure its levels. The constructor settles the container and passes on the channel map and
 * chunks before any audio goes in. Both write methods then add to one frame count and one failure
 * flag, which close() and the caller rely on. Call close() to learn whether the last bytes went
 * out: the destructor reports nothing.
 */
#include "SoundFileWriter.h"
#include "TemporaryFileSndfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumbrel::render
{
SoundFileWriter::SoundFileWriter (TemporaryFile& f, const OutputPlan& plan, const InputFile& input, juce::int64 expectedFrames)
    : juce::AudioFormatWriter (nullptr, "libsndfile", input.reader->sampleRate, input.reader->numChannels,
                               static_cast<unsigned> (plan.format.bits)),
      file (f), kind (plan.kind), isFloat (plan.format.isFloat)
{
    usesFloatingPointData = isFloat;
    SF_INFO info {};
    info.samplerate = static_cast<int> (input.reader->sampleRate);
    info.channels = static_cast<int> (input.reader->numChannels);
    info.format = sndfileFormatOf (plan);

    bool rf64AutoDowngrade = false;
    if (plan.kind == FileKind::wav)
    {
        // A channel map needs the extensible header. The mask keeps the sample encoding and swaps
        // only the container part of the format.
        if (! input.channelMap.empty())
            info.format = SF_FORMAT_WAVEX | (info.format & SF_FORMAT_SUBMASK);
        // A RIFF size field stops at 4 GiB: past that, or when the length is not known, RF64.
        juce::int64 bytes = 1 << 20;
        // Each chunk costs its payload plus 8 bytes of id and size; the starting 1 MiB is headroom
        // for everything else in the file besides audio.
        for (const auto& c : plan.chunks)
            bytes += static_cast<juce::int64> (c.bytes.size()) + 8;
        const bool unknown = expectedFrames < 0 || expectedFrames >= unknownLength;
        // With no chunks, 32-bit stereo takes 8 bytes a frame: 536739839 frames still fit RIFF,
        // and one more brings the estimate to 4294967296 and selects RF64.
        if (unknown || bytes + expectedFrames * info.channels * (plan.format.bits / 8) > 0xffffffffLL)
        {
            info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
            // Only a guess made for want of a length may be undone: libsndfile then turns the file
            // back into plain WAV on closing if it proved small enough.
            rf64AutoDowngrade = unknown;
        }
    }

    handle = openSndfileWriting (file, info);
    if (handle == nullptr)
    {
        // Throws the file system's reason if there is one; otherwise libsndfile's reason for the
        // refused open follows, which it keeps under a null handle.
        file.throwIfFailed();
        throw Failure ("cannot write output (" + juce::String (sf_strerror (nullptr)) + "): " + file.targetFile().getFullPathName());
    }
    if (rf64AutoDowngrade)
        sf_command (handle, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (plan.lossy)
    {
        double best = 0.0; // the highest quality the encoder offers: we are not here to lose detail
        sf_command (handle, SFC_SET_COMPRESSION_LEVEL, &best, sizeof best);
    }
    if (! input.channelMap.empty() && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV)
        sf_command (handle, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*> (input.channelMap.data()),
                    static_cast<int> (input.channelMap.size() * sizeof (int)));
    // Chunks are registered before the first audio is written, so that libsndfile can place them
    // with the header.
    for (const auto& c : plan.chunks)
    {
        SF_CHUNK_INFO chunk {};
        // The struct starts zeroed and the copy stops one byte short, so the id stays terminated
        // for the strlen below.
        std::strncpy (chunk.id, c.id.toRawUTF8(), sizeof chunk.id - 1);
        chunk.id_size = static_cast<unsigned> (std::strlen (chunk.id));
        chunk.datalen = static_cast<unsigned> (c.bytes.size());
        chunk.data = const_cast<char*> (c.bytes.data());
        if (sf_set_chunk (handle, &chunk) != SF_ERR_NO_ERROR)
            throw Failure ("cannot write the input's " + c.id.trim() + " chunk into the output: "
                           + file.targetFile().getFullPathName());
    }
}

// Closes only a handle that close() never took over, as when a render is abandoned.
SoundFileWriter::~SoundFileWriter()
{
    if (handle != nullptr)
        sf_close (handle);
}

bool SoundFileWriter::write (const int** samples, int n)
{
    const int channels = static_cast<int> (numChannels);
    interleaved.resize (static_cast<size_t> (n * channels));
    // Channel buffers become frames: in stereo, sample 3 of channel 1 lands at index 3 * 2 + 1 =
    // 7.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            interleaved[static_cast<size_t> (i * channels + ch)] = samples[ch][i];

    sf_count_t written;
    if (isFloat)
    {
        // The ints hold float bit patterns here, so they are copied byte for byte; a numeric
        // conversion would turn them into huge values.
        floats.resize (interleaved.size());
        std::memcpy (floats.data(), interleaved.data(), interleaved.size() * sizeof (float));
        written = sf_writef_float (handle, floats.data(), n);
    }
    else
    {
        written = sf_writef_int (handle, interleaved.data(), n);
    }
    // Once set, the flag stays set, so a later block that succeeds cannot hide an earlier short
    // write.
    writeFailed = writeFailed || written != n;
    framesWritten += std::max<sf_count_t> (0, written);
    return ! writeFailed;
}

bool SoundFileWriter::writeDoubles (const double* samples, int frames)
{
    const auto written = sf_writef_double (handle, samples, frames);
    writeFailed = writeFailed || written != frames;
    framesWritten += std::max<sf_count_t> (0, written);
    return ! writeFailed;
}

void SoundFileWriter::close()
{
    // libsndfile 1.2.0 starts a FLAC or MP3 stream at its first frame, and closes an Opus
    // stream without one malformed: with no audio it leaves a file no reader opens, its own
    // included. Refused, where a WAV, AIFF, CAF, W64 or Ogg Vorbis file is empty and whole.
    if (framesWritten == 0 && (kind == FileKind::flac || kind == FileKind::mp3 || kind == FileKind::opus))
        throw Failure ("cannot write an empty " + nameOf (kind) + " file, which libsndfile leaves unreadable (the input holds no audio; write a .wav instead): "
                       + file.targetFile().getFullPathName());
    // The member is cleared first because closeSndfileWriting can throw after it has closed the
    // handle, and the destructor would then close it a second time.
    auto* f = handle;
    handle = nullptr;
    closeSndfileWriting (f, file);
}

void SoundFileWriter::throwFailure() const
{
    file.throwIfFailed();
    throw Failure ("cannot write output (" + juce::String (sf_strerror (handle)) + "): " + file.targetFile().getFullPathName());
}

DecodedLevels decodedLevels (const juce::File& file)
{
    DecodedLevels levels;
    SF_INFO info {};
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        throw Failure ("cannot read back the output (" + juce::String (sf_strerror (nullptr)) + "): " + file.getFullPathName());
    // sf_read_float counts single samples and wants whole frames, so the block is a multiple of
    // the channel count: 8192 floats for stereo.
    std::vector<float> block (static_cast<size_t> (4096 * std::max (1, info.channels)));
    for (sf_count_t got; (got = sf_read_float (f, block.data(), static_cast<sf_count_t> (block.size()))) > 0;)
        for (sf_count_t i = 0; i < got; ++i)
            if (const float magnitude = std::abs (block[static_cast<size_t> (i)]); std::isfinite (magnitude))
            {
                // NaN and infinite samples reach neither figure. The count is of samples, not
                // frames, so a stereo frame over in both channels adds 2, while exactly 1.0 adds
                // nothing.
                levels.peak = std::max (levels.peak, magnitude);
                levels.overFullScale += magnitude > 1.0f ? 1 : 0;
            }
    sf_close (f);
    return levels;
}
} // namespace lumbrel::render
