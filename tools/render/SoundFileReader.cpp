#include "SoundFileReader.h"
#include "LibsndfileChunkLimits.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace lumbrel::render
{
namespace
{
FileKind kindOf (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            return FileKind::wav;
        case SF_FORMAT_W64:
            return FileKind::w64;
        case SF_FORMAT_AIFF:
            return FileKind::aiff;
        case SF_FORMAT_CAF:
            return FileKind::caf;
        case SF_FORMAT_FLAC:
            return FileKind::flac;
        case SF_FORMAT_OGG:
            return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? FileKind::opus : FileKind::ogg;
        case SF_FORMAT_MPEG:
            return FileKind::mp3;
        default:
            return FileKind::other;
    }
}

/** The stored depth of a libsndfile subtype. An encoding of integers is read as the integers
    it decodes to; a lossy one (Vorbis, Opus, MP3) is decoded to float. */
SampleFormat sampleFormatOf (int format)
{
    switch (const int subtype = format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_DPCM_8:
            return { 8, false, subtype };
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
        case SF_FORMAT_VOX_ADPCM:
        case SF_FORMAT_NMS_ADPCM_16:
        case SF_FORMAT_NMS_ADPCM_24:
        case SF_FORMAT_NMS_ADPCM_32:
        case SF_FORMAT_G721_32:
        case SF_FORMAT_G723_24:
        case SF_FORMAT_G723_40:
        case SF_FORMAT_DWVW_12:
        case SF_FORMAT_DWVW_16:
        case SF_FORMAT_DPCM_16:
        case SF_FORMAT_ALAC_16:
            return { 16, false, subtype };
        case SF_FORMAT_DWVW_24:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
            return { 24, false, subtype };
        case SF_FORMAT_DWVW_N:
        case SF_FORMAT_ALAC_32:
            return { 32, false, subtype };
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return { 8, false };
        case SF_FORMAT_PCM_16:
            return { 16, false };
        case SF_FORMAT_PCM_24:
            return { 24, false };
        case SF_FORMAT_PCM_32:
            return { 32, false };
        case SF_FORMAT_DOUBLE:
            return { 64, true };
        default:
            return { 32, true };
    }
}

bool isWavFamily (int format)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

/** Chunks that describe the container or the audio itself: the writer makes its own. */
bool isStructural (const juce::String& id)
{
    static const juce::StringArray ids { "RIFF", "RF64", "WAVE", "fmt ", "fact", "data", "ds64", "JUNK", "PEAK",
                                         "FORM", "AIFF", "AIFC", "COMM", "SSND", "FVER" };
    return ids.contains (id);
}

/** The bytes a frame of uncompressed samples takes, 0 for an encoding that packs them. */
int bytesPerFrame (const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return info.channels;
        case SF_FORMAT_PCM_16:
            return 2 * info.channels;
        case SF_FORMAT_PCM_24:
            return 3 * info.channels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4 * info.channels;
        case SF_FORMAT_DOUBLE:
            return 8 * info.channels;
        default:
            return 0;
    }
}

/** The number libsndfile logged for `label` as it read the header ("Data Size   : 192000
    (should be 95978)"), or -1. Only its log tells what a W64, AU or RF64 header claims
    when the file holds less: its frame count is trimmed to what is there. */
juce::int64 loggedNumber (SNDFILE* f, const juce::String& label)
{
    std::vector<char> log (16384, 0);
    sf_command (f, SFC_GET_LOG_INFO, log.data(), static_cast<int> (log.size() - 1));
    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (log.data())))
    {
        const auto text = line.trim();
        if (! text.startsWith (label) || ! text.substring (label.length()).trimStart().startsWithChar (':'))
            continue;
        const auto number = text.fromFirstOccurrenceOf (":", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
        return number.isNotEmpty() && number.length() < 19 && number.containsOnly ("0123456789") ? number.getLargeIntValue() : -1;
    }
    return -1;
}

/** The audio length the header claims, from the size of its data chunk as written (libsndfile
    trims its own count to what the file holds). -1 when the container says nothing we can use. */
juce::int64 claimedFrames (SNDFILE* f, const SF_INFO& info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int bytesPerFrame = render::bytesPerFrame (info);
    const auto fromBytes = [&] (juce::int64 bytes) {
        return bytes < 0 || bytesPerFrame <= 0 ? info.frames : std::max<juce::int64> (info.frames, bytes / bytesPerFrame);
    };
    if (major == SF_FORMAT_W64) // its chunk sizes count their own 24-byte header
    {
        const auto bytes = loggedNumber (f, "data");
        return fromBytes (bytes >= 24 ? bytes - 24 : -1);
    }
    if (major == SF_FORMAT_AU) // a size of 0xffffffff, "not known", is logged as -1
        return fromBytes (loggedNumber (f, "Data Size"));
    if (major == SF_FORMAT_RF64) // ds64's 64-bit size; the data chunk's own says 0xffffffff
        return fromBytes (loggedNumber (f, "Data size"));
    if (! isWavFamily (info.format) && major != SF_FORMAT_AIFF)
        return info.frames == SF_COUNT_MAX ? -1 : info.frames;
    if (bytesPerFrame <= 0)
        return -1;

    SF_CHUNK_INFO query {};
    const char* id = major == SF_FORMAT_AIFF ? "SSND" : "data";
    std::strcpy (query.id, id);
    query.id_size = 4;
    auto* it = sf_get_chunk_iterator (f, &query);
    SF_CHUNK_INFO found {};
    if (it == nullptr || sf_get_chunk_size (it, &found) != SF_ERR_NO_ERROR)
        return info.frames;
    // RF64 keeps the real size in ds64, and leaves this one at its largest value.
    if (found.datalen == 0xffffffffu)
        return info.frames;
    const juce::int64 bytes = static_cast<juce::int64> (found.datalen) - (major == SF_FORMAT_AIFF ? 8 : 0);
    return std::max<juce::int64> (info.frames, bytes / bytesPerFrame);
}

/** A WAV's mark of fewer valid bits than it stores (WAVE_FORMAT_EXTENSIBLE's
    wValidBitsPerSample), which libsndfile reads past and does not write: said, or empty. */
juce::String validBitsDoubt (SNDFILE* f)
{
    SF_CHUNK_INFO query {};
    std::strcpy (query.id, "fmt ");
    query.id_size = 4;
    auto* it = sf_get_chunk_iterator (f, &query);
    SF_CHUNK_INFO found {};
    if (it == nullptr || sf_get_chunk_size (it, &found) != SF_ERR_NO_ERROR || found.datalen < 24 || found.datalen > 64)
        return {};
    std::vector<unsigned char> fmt (found.datalen);
    found.data = fmt.data();
    if (sf_get_chunk_data (it, &found) != SF_ERR_NO_ERROR)
        return {};
    const auto little16 = [&fmt] (size_t at) { return static_cast<int> (fmt[at] | (fmt[at + 1] << 8)); };
    const int tag = little16 (0), stored = little16 (14), valid = little16 (22);
    if (tag != 0xFFFE || valid <= 0 || valid >= stored)
        return {};
    return "the input is marked with " + juce::String (valid) + " valid bits of the " + juce::String (stored)
           + " it stores; the output is marked with all " + juce::String (stored) + " (libsndfile writes no such mark)";
}

/** The chunks of a WAV or AIFF file besides those of its structure. One libsndfile cannot
    read back (it refuses chunks of many megabytes) is named in `doubts`, not dropped unsaid.
    A WAV whose data chunk says it is empty while bytes follow it is named there too. */
std::vector<Chunk> chunksOf (SNDFILE* f, const juce::File& file, const SF_INFO& format, juce::StringArray& doubts)
{
    std::vector<Chunk> chunks;
    juce::int64 beforeAudio = 12; // the RIFF or FORM header
    bool pastData = false;
    for (auto* it = sf_get_chunk_iterator (f, nullptr); it != nullptr; it = sf_next_chunk_iterator (it))
    {
        SF_CHUNK_INFO info {};
        if (sf_get_chunk_size (it, &info) != SF_ERR_NO_ERROR)
            continue;
        // Only the data call names the chunk: ask it for no bytes first, so that the audio
        // itself (the data chunk) is never read into memory.
        const auto length = info.datalen;
        char none = 0;
        info.data = &none;
        info.datalen = 0;
        if (sf_get_chunk_data (it, &info) != SF_ERR_NO_ERROR)
            continue;
        Chunk chunk;
        chunk.id = juce::String (info.id, std::min<size_t> (info.id_size, sizeof info.id));
        if (chunk.id == "RIFF" || chunk.id == "RF64" || chunk.id == "FORM")
            continue;
        if (! pastData)
            beforeAudio += 8 + length + (length & 1u);
        pastData = pastData || chunk.id == "data";
        if (pastData && chunk.id == "data" && format.frames == 0 && file.getSize() > beforeAudio)
            doubts.add ("the input's data chunk says it holds "
                        + (length == 0 ? juce::String ("no audio") : juce::String (length) + (length == 1 ? " byte" : " bytes") + ", less than one frame")
                        + ", yet " + juce::String (file.getSize() - beforeAudio) + " bytes follow it: nothing is rendered");
        if (isStructural (chunk.id) || length > file.getSize()) // past an empty data chunk, audio read as chunks
            continue;
        if (length + 8 > chunkRoom)
        {
            doubts.add (tooLargeToWrite (chunk.id, length));
            continue;
        }
        chunk.bytes.resize (length);
        info.data = chunk.bytes.data();
        info.datalen = length;
        if (sf_get_chunk_data (it, &info) == SF_ERR_NO_ERROR)
            chunks.push_back (std::move (chunk));
        else
            doubts.add ("the input's " + chunk.id.trim() + " chunk (" + juce::String (length)
                        + " bytes) cannot be read, and is not written");
    }
    return chunks;
}
} // namespace

SoundFileReader::SoundFileReader (const juce::File& file, const juce::String& role) : juce::AudioFormatReader (nullptr, "libsndfile")
{
    SF_INFO info {};
    handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
    {
        const int error = sf_error (nullptr);
        if (error == SF_ERR_UNRECOGNISED_FORMAT)
            throw Failure (role + " is not an audio file of any kind the tool reads: " + file.getFullPathName());
        throw Failure ("cannot read " + role + " (" + juce::String (sf_strerror (nullptr)) + "): " + file.getFullPathName());
    }
    format = info.format;
    sampleRate = info.samplerate;
    numChannels = static_cast<unsigned> (std::max (0, info.channels));
    lengthInSamples = info.frames == SF_COUNT_MAX ? unknownLength : info.frames;
    const auto stored = sampleFormatOf (info.format);
    bitsPerSample = static_cast<unsigned> (stored.bits);
    usesFloatingPointData = stored.isFloat;
}

SoundFileReader::~SoundFileReader()
{
    if (handle != nullptr)
        sf_close (handle);
}

bool SoundFileReader::readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int n)
{
    const int channels = static_cast<int> (numChannels);
    interleaved.resize (static_cast<size_t> (n * channels));
    sf_count_t got = 0;
    if (start < lengthInSamples)
    {
        if (start != position && sf_seek (handle, start, SEEK_SET) != start)
            got = -1;
        else if (usesFloatingPointData)
        {
            floats.resize (interleaved.size());
            got = sf_readf_float (handle, floats.data(), n);
            std::memcpy (interleaved.data(), floats.data(), floats.size() * sizeof (float));
        }
        else
            got = sf_readf_int (handle, interleaved.data(), n);
    }
    got = std::max<sf_count_t> (0, got);
    position = start + got;

    // Fewer frames than the header promised: the file ends here.
    const bool endedEarly = got < n && start + n <= lengthInSamples;
    if (got < n && start < lengthInSamples)
    {
        lengthInSamples = start + got;
        if (sf_error (handle) != SF_ERR_NO_ERROR)
            endedBecause = sf_strerror (handle);
    }

    for (int ch = 0; ch < numDest; ++ch)
        if (int* d = dest[ch]; d != nullptr)
            for (int i = 0; i < n; ++i)
                d[offset + i] = ch < channels && i < got ? interleaved[static_cast<size_t> (i * channels + ch)] : 0;
    return ! endedEarly;
}

int SoundFileReader::readDoubles (double* frames, int count)
{
    const auto got = static_cast<int> (std::max<sf_count_t> (0, sf_readf_double (handle, frames, count)));
    position += got;
    if (got < count && position < lengthInSamples)
    {
        lengthInSamples = position;
        if (sf_error (handle) != SF_ERR_NO_ERROR)
            endedBecause = sf_strerror (handle);
    }
    return got;
}

InputFile openAudio (const juce::File& file, const juce::String& role)
{
    InputFile in;
    in.reader = std::make_unique<SoundFileReader> (file, role);
    auto& reader = *in.reader;
    in.kind = kindOf (reader.format);
    in.format = sampleFormatOf (reader.format);

    // Asked again through a second handle: chunk iterators and commands do not disturb reading.
    SF_INFO info {};
    if (auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info))
    {
        // libsndfile keeps one chunk iterator per file, and a search by name leaves its name
        // set: walk every chunk before looking for the data chunk.
        if (isWavFamily (info.format) || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF)
            in.chunks = chunksOf (f, file, info, in.doubts);
        in.declaredLength = claimedFrames (f, info);
        // An MP3 with no tag giving its length (sox's, lame -t) is measured by its frames, the
        // encoder's delay and padding included, which the decoder leaves out: up to two frames.
        if (in.kind == FileKind::mp3)
            in.lengthSlack = 2 * 1152;
        if (isWavFamily (info.format))
            if (const auto doubt = validBitsDoubt (f); doubt.isNotEmpty())
                in.doubts.add (doubt);
        std::vector<int> map (static_cast<size_t> (std::max (1, info.channels)));
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if ((major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) // the containers with a channel mask
            && sf_command (f, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int> (map.size() * sizeof (int))) == SF_TRUE)
            in.channelMap = map;
        sf_close (f);
    }
    return in;
}
} // namespace lumbrel::render
