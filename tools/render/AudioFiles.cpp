#include "AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumbrel::render
{
namespace
{
// Several libsndfile types fold into one kind: RF64 and WAVEX count as wav, so their chunks can go
// into a .wav output. AIFF-C input comes back as aiff, never aifc; aifc is only chosen by
// planOutput from an extension.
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
            // Ogg is a container for several codecs, so the subtype has to tell Opus from the
            // rest.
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
    // IDs are compared whole, with their padding: "fmt " has a trailing space. Copying one of
    // these would put a second, stale description beside the one libsndfile writes.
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

// libsndfile writes chunks into its header, which it refuses to grow past 100 KiB, silently:
// the chunks that would not fit are named instead, and never read into memory.
constexpr size_t chunkRoom = 96 * 1024;

// libsndfile 1.2.0 grows its list of chunks to write one entry too late: the 21st chunk
// given to sf_set_chunk is written past the list's end, into the heap.
constexpr size_t chunksLibsndfileWrites = 20;

// Shared by chunksOf and planOutput, so a chunk too large alone and one that no longer fits beside
// others are reported in the same words.
juce::String tooLargeToWrite (const juce::String& id, size_t bytes)
{
    return "the input's " + id.trim() + " chunk (" + juce::String (bytes) + " bytes) is too large for libsndfile to write, and is not written";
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

// libsndfile reads and writes the temporary file through these, so that every write goes
// through its checks and a full disk is reported with the file system's own reason.
sf_count_t fileLength (void* f) { return static_cast<TemporaryFile*> (f)->length(); }
// The void pointer in these functions is the TemporaryFile given to sf_open_virtual, so that
// object has to outlive the libsndfile handle.
sf_count_t fileSeek (sf_count_t offset, int whence, void* f) { return static_cast<TemporaryFile*> (f)->seek (offset, whence); }
sf_count_t fileRead (void* data, sf_count_t count, void* f)
{
    return static_cast<TemporaryFile*> (f)->read (data, static_cast<size_t> (count));
}
sf_count_t fileWrite (const void* data, sf_count_t count, void* f)
{
    // All or nothing: a failed write reports 0 bytes, which libsndfile takes as a short write,
    // while the reason stays with the TemporaryFile for throwIfFailed.
    return static_cast<TemporaryFile*> (f)->write (data, static_cast<size_t> (count)) ? count : 0;
}
sf_count_t fileTell (void* f) { return static_cast<TemporaryFile*> (f)->position(); }

juce::String depthText (SampleFormat f) { return juce::String (f.bits) + "-bit " + (f.isFloat ? "float" : "integer"); }

/** The libsndfile subtype for `format` in a container that has one, 0 if it has none. */
int subtypeFor (FileKind kind, SampleFormat format)
{
    if (format.encoding != 0)
        return format.encoding;
    if (format.isFloat)
        return format.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    switch (format.bits)
    {
        case 8:
            return kind == FileKind::wav || kind == FileKind::w64 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case 16:
            return SF_FORMAT_PCM_16;
        case 24:
            return SF_FORMAT_PCM_24;
        case 32:
            return SF_FORMAT_PCM_32;
        default:
            return 0;
    }
}

// AIFF and AIFF-C share one major format; sfFormatOf separates them by byte order. For wav this
// gives plain WAV, and the SoundFileWriter constructor may replace it with WAVEX or RF64.
int majorFor (FileKind kind)
{
    switch (kind)
    {
        case FileKind::w64:
            return SF_FORMAT_W64;
        case FileKind::aiff:
        case FileKind::aifc:
            return SF_FORMAT_AIFF;
        case FileKind::caf:
            return SF_FORMAT_CAF;
        case FileKind::flac:
            return SF_FORMAT_FLAC;
        case FileKind::ogg:
        case FileKind::opus:
            return SF_FORMAT_OGG;
        case FileKind::mp3:
            return SF_FORMAT_MPEG;
        case FileKind::wav:
        case FileKind::other:
            break;
    }
    return SF_FORMAT_WAV;
}

// Meant for lossy kinds only: whatever is neither ogg nor opus is given the MP3 subtype.
// sfFormatOf checks plan.lossy before calling it.
int lossySubtype (FileKind kind)
{
    return kind == FileKind::ogg ? SF_FORMAT_VORBIS : kind == FileKind::opus ? SF_FORMAT_OPUS
                                                                             : SF_FORMAT_MPEG_LAYER_III;
}

/** libsndfile's major format, subtype and byte order for `plan`. libsndfile writes integer
    AIFF as plain AIFF unless a byte order is asked for, which only AIFF-C can name: 16-bit
    .aifc is asked for big-endian, 'twos', which every reader knows. Its 24- and 32-bit
    AIFF-C types ('in24', '42n1', 'in32', '23ni') other tools cannot read: plain AIFF then. */
int sfFormatOf (const OutputPlan& plan)
{
    if (plan.lossy)
        return majorFor (plan.kind) | lossySubtype (plan.kind);
    const int format = majorFor (plan.kind) | subtypeFor (plan.kind, plan.format);
    const bool twosAifc = plan.kind == FileKind::aifc && ! plan.format.isFloat && plan.format.bits == 16;
    return twosAifc ? format | SF_ENDIAN_BIG : format;
}

bool isLossy (FileKind kind) { return kind == FileKind::ogg || kind == FileKind::opus || kind == FileKind::mp3; }

/** Whether a channel map says only what every reader assumes of a mono or a stereo file
    (sox marks its 24-bit stereo WAVs front left and right): nothing is lost without it. */
bool isPlainLayout (const std::vector<int>& map)
{
    const auto is = [&map] (size_t i, std::initializer_list<int> positions) {
        return std::find (positions.begin(), positions.end(), map[i]) != positions.end();
    };
    if (map.size() == 1)
        return is (0, { SF_CHANNEL_MAP_MONO, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_CENTER });
    return map.size() == 2 && is (0, { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_FRONT_LEFT })
           && is (1, { SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_FRONT_RIGHT });
}

juce::String encodingName (int subtype)
{
    SF_FORMAT_INFO info {};
    info.format = subtype;
    return sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 ? juce::String (info.name) : juce::String ("encoded");
}

/** The format an encoded input's samples go out in. u-law, A-law and 16-bit ALAC give back
    every sample they decode to when encoded again, and are kept where the container holds
    them. libsndfile 1.2.0 does not read loud ALAC of more bits back as it wrote it; the
    ADPCMs, GSM and the like would lose more with each encoding. Those, and an encoding the
    container cannot hold, go out as the PCM that holds every sample they decode to. */
SampleFormat encodingFor (OutputPlan& plan, const InputFile& input, SampleFormat format)
{
    const int encoding = format.encoding;
    const auto name = encodingName (encoding);
    juce::String whyNot;
    if (encoding == SF_FORMAT_ULAW || encoding == SF_FORMAT_ALAW || encoding == SF_FORMAT_ALAC_16)
    {
        SF_INFO info {};
        info.samplerate = static_cast<int> (input.reader->sampleRate);
        info.channels = static_cast<int> (input.reader->numChannels);
        info.format = majorFor (plan.kind) | encoding;
        if (sf_format_check (&info) == SF_TRUE)
            return format;
        whyNot = nameOf (plan.kind) + " holds no " + name;
    }
    else if (encoding == SF_FORMAT_ALAC_20 || encoding == SF_FORMAT_ALAC_24 || encoding == SF_FORMAT_ALAC_32)
        whyNot = "libsndfile 1.2.0 does not read loud ALAC of more than 16 bits back as it wrote it";
    else
        whyNot = name + " again would lose more of the sound";

    format.encoding = 0;
    plan.notes.add ("the input's " + name + " samples are written as " + depthText (format) + " PCM, which holds every one: " + whyNot);
    return format;
}
} // namespace

juce::String nameOf (FileKind kind)
{
    switch (kind)
    {
        case FileKind::wav:
            return "WAV";
        case FileKind::w64:
            return "W64";
        case FileKind::aiff:
            return "AIFF";
        case FileKind::aifc:
            return "AIFF-C";
        case FileKind::caf:
            return "CAF";
        case FileKind::flac:
            return "FLAC";
        case FileKind::ogg:
            return "Ogg Vorbis";
        case FileKind::opus:
            return "Opus";
        case FileKind::mp3:
            return "MP3";
        case FileKind::other:
            break;
    }
    return "audio";
}

// The base class gets a null stream because libsndfile opens the path itself. A failed open has no
// handle to ask, so the reason is read with a null handle, straight after the call.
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
    // An unknown length is replaced by the real one in readSamples, once a read comes up short.
    lengthInSamples = info.frames == SF_COUNT_MAX ? unknownLength : info.frames;
    const auto stored = sampleFormatOf (info.format);
    bitsPerSample = static_cast<unsigned> (stored.bits);
    // Decides which branch readSamples takes. Compressed input is marked as float here, since
    // sampleFormatOf gives it 32-bit float.
    usesFloatingPointData = stored.isFloat;
}

SoundFileReader::~SoundFileReader()
{
    if (handle != nullptr)
        sf_close (handle);
}

// Reads n interleaved frames and deals them out to the channel arrays. What the file cannot supply
// becomes silence, so each non-null destination is filled for all n samples. The result is false
// only when the file ends before the length believed so far.
bool SoundFileReader::readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int n)
{
    const int channels = static_cast<int> (numChannels);
    interleaved.resize (static_cast<size_t> (n * channels));
    sf_count_t got = 0;
    if (start < lengthInSamples)
    {
        // Reading on from the last position needs no seek. A failed seek gives -1, which is raised
        // to 0 below and so treated as a read that got nothing.
        if (start != position && sf_seek (handle, start, SEEK_SET) != start)
            got = -1;
        else if (usesFloatingPointData)
        {
            floats.resize (interleaved.size());
            got = sf_readf_float (handle, floats.data(), n);
            // JUCE passes float samples through int arrays by their bits, so they are copied, not
            // converted. Integer samples come from sf_readf_int scaled to the full 32-bit range,
            // as JUCE expects.
            std::memcpy (interleaved.data(), floats.data(), floats.size() * sizeof (float));
        }
        else
            got = sf_readf_int (handle, interleaved.data(), n);
    }
    got = std::max<sf_count_t> (0, got);
    position = start + got;

    // Fewer frames than the header promised: the file ends here.
    const bool endedEarly = got < n && start + n <= lengthInSamples;
    // endedEarly had to be worked out first, as this changes the length it compares with. Example
    // with a length of 1000: a read of 200 at 900 that gets 100 is the normal tail and returns
    // true; a read of 100 at 800 that gets 40 cuts the length to 840 and returns false. Later
    // reads past 840 skip libsndfile.
    if (got < n && start < lengthInSamples)
    {
        lengthInSamples = start + got;
        if (sf_error (handle) != SF_ERR_NO_ERROR)
            endedBecause = sf_strerror (handle);
    }

    // A null destination is a channel the caller does not want. Channels the file lacks and frames
    // past got are set to 0, which also hides the unread rest of the buffer.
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

const char* const doublesProcessedAsFloats = "64-bit float samples are processed at 32-bit float precision";

OutputPlan planOutput (const juce::File& output, const InputFile& input)
{
    OutputPlan plan;
    const auto extension = output.getFileExtension().toLowerCase();
    if (extension.isEmpty())
        plan.kind = isLossy (input.kind) || input.kind == FileKind::other ? FileKind::wav : input.kind;
    else if (extension == ".wav" || extension == ".wave")
        plan.kind = FileKind::wav;
    else if (extension == ".w64")
        plan.kind = FileKind::w64;
    else if (extension == ".aif" || extension == ".aiff")
        plan.kind = FileKind::aiff;
    else if (extension == ".aifc")
        plan.kind = FileKind::aifc;
    else if (extension == ".caf")
        plan.kind = FileKind::caf;
    else if (extension == ".flac")
        plan.kind = FileKind::flac;
    else if (extension == ".ogg" || extension == ".oga")
        plan.kind = FileKind::ogg;
    else if (extension == ".opus")
        plan.kind = FileKind::opus;
    else if (extension == ".mp3")
        plan.kind = FileKind::mp3;
    else
        throw Failure ("cannot write " + extension
                       + " files (the output must end in .wav, .w64, .aif, .aiff, .aifc, .caf, .flac, .ogg, .opus or .mp3): "
                       + output.getFullPathName());

    const auto source = input.format;
    const auto target = nameOf (plan.kind);
    plan.lossy = isLossy (plan.kind);

    if (plan.lossy)
    {
        plan.format = { 32, true }; // the encoders take floats
    }
    else if (plan.kind == FileKind::flac)
    {
        // FLAC holds integers of 8, 16 and 24 bits.
        if (source.isFloat)
        {
            plan.format = { 24, false };
            plan.notes.add (depthText (source) + " samples written as 24-bit integer " + target);
        }
        else if (source.bits > 24)
            throw Failure ("cannot write " + target + " at " + juce::String (source.bits)
                           + " bits without losing bits (write a .wav instead): " + output.getFullPathName());
        else
            plan.format = source;
    }
    else
    {
        plan.format = source;
    }
    if (! plan.lossy && source.encoding != 0)
        plan.format = encodingFor (plan, input, plan.format);

    if (plan.kind == FileKind::aifc && ! plan.format.isFloat && plan.format.bits == 8)
        plan.notes.add ("8-bit samples are written as plain AIFF: libsndfile writes no 8-bit AIFF-C");
    if (plan.kind == FileKind::aifc && ! plan.format.isFloat && plan.format.bits > 16)
        plan.notes.add (juce::String (plan.format.bits)
                        + "-bit samples are written as plain AIFF: libsndfile writes them into AIFF-C only with a "
                          "compression type other tools cannot read");
    if (input.format.isFloat && input.format.bits == 64 && ! plan.lossy)
        plan.notes.add (doublesProcessedAsFloats);

    // AIFF counts its audio and its whole file in 32 bits: past 4 GiB the sizes wrap and
    // readers see a few minutes of a long file. Refused before any work.
    if (plan.kind == FileKind::aiff || plan.kind == FileKind::aifc)
    {
        const auto frames = input.reader->lengthInSamples;
        const auto bytes = static_cast<double> (frames) * input.reader->numChannels * (plan.format.bits / 8);
        constexpr double aiffLimit = 4294967295.0 - 64 * 1024; // the FORM size, less room for the header and chunks
        if (frames < unknownLength && bytes > aiffLimit)
            throw Failure ("cannot write " + target + ": it holds at most 4 GiB of audio and this one is "
                           + juce::String (bytes / (1024.0 * 1024.0 * 1024.0), 1) + " GiB (write a .wav, .w64 or .caf instead): "
                           + output.getFullPathName());
    }

    SF_INFO info {};
    info.samplerate = static_cast<int> (input.reader->sampleRate);
    info.channels = static_cast<int> (input.reader->numChannels);
    info.format = sfFormatOf (plan);
    if (sf_format_check (&info) == SF_FALSE)
        throw Failure ("cannot write " + target + " at " + juce::String (info.samplerate) + " Hz with "
                       + juce::String (info.channels) + " channels as " + depthText (plan.format) + ": "
                       + output.getFullPathName());

    const bool keepsChunks = (plan.kind == FileKind::wav && input.kind == FileKind::wav)
                             || ((plan.kind == FileKind::aiff || plan.kind == FileKind::aifc) && input.kind == FileKind::aiff);
    if (! input.chunks.empty() && ! keepsChunks)
    {
        juce::StringArray ids;
        for (const auto& c : input.chunks)
            ids.addIfNotAlreadyThere (c.id.trim());
        plan.notes.add ("the input's " + ids.joinIntoString (", ") + " chunks are not written: " + target + " does not hold them");
    }
    if (keepsChunks)
    {
        size_t room = chunkRoom;
        juce::StringArray beyondTheCount;
        for (const auto& c : input.chunks)
        {
            if (plan.chunks.size() == chunksLibsndfileWrites)
            {
                beyondTheCount.add (c.id.trim());
            }
            else if (c.bytes.size() + 8 <= room)
            {
                plan.chunks.push_back (c);
                room -= c.bytes.size() + 8;
            }
            else
            {
                plan.notes.add (tooLargeToWrite (c.id, c.bytes.size()));
            }
        }
        // libsndfile 1.2.0 writes a chunk in whole 4-byte words, and counts the zero bytes it
        // pads with in the chunk's size: a reader sees them as part of what the chunk holds.
        juce::StringArray padded;
        for (const auto& c : plan.chunks)
            if (const auto size = c.bytes.size(); size % 4 != 0)
                padded.add (c.id.trim() + " (" + juce::String (size) + " bytes, written as " + juce::String ((size + 3) / 4 * 4) + ")");
        if (! padded.isEmpty())
            plan.notes.add ("the input's " + padded.joinIntoString (", ") + (padded.size() == 1 ? " chunk is" : " chunks are")
                            + " padded with zero bytes inside the chunk: libsndfile writes chunks in whole 4-byte words");
        if (! beyondTheCount.isEmpty())
            plan.notes.add ("the input has more chunks than the " + juce::String (chunksLibsndfileWrites)
                            + " libsndfile can write; these " + juce::String (beyondTheCount.size())
                            + " are not written: " + beyondTheCount.joinIntoString (", "));
    }
    if (! input.channelMap.empty() && plan.kind != FileKind::wav && ! isPlainLayout (input.channelMap))
        plan.notes.add ("the input's channel mask is not written: " + target + " does not hold it");
    return plan;
}

SoundFileWriter::SoundFileWriter (TemporaryFile& f, const OutputPlan& plan, const InputFile& input, juce::int64 expectedFrames)
    : juce::AudioFormatWriter (nullptr, "libsndfile", input.reader->sampleRate, input.reader->numChannels,
                               static_cast<unsigned> (plan.format.bits)),
      file (f), kind (plan.kind), isFloat (plan.format.isFloat)
{
    usesFloatingPointData = isFloat;
    SF_INFO info {};
    info.samplerate = static_cast<int> (input.reader->sampleRate);
    info.channels = static_cast<int> (input.reader->numChannels);
    info.format = sfFormatOf (plan);

    bool rf64AutoDowngrade = false;
    if (plan.kind == FileKind::wav)
    {
        if (! input.channelMap.empty())
            info.format = SF_FORMAT_WAVEX | (info.format & SF_FORMAT_SUBMASK);
        // A RIFF size field stops at 4 GiB: past that, or when the length is not known, RF64.
        juce::int64 bytes = 1 << 20;
        for (const auto& c : plan.chunks)
            bytes += static_cast<juce::int64> (c.bytes.size()) + 8;
        const bool unknown = expectedFrames < 0 || expectedFrames >= unknownLength;
        if (unknown || bytes + expectedFrames * info.channels * (plan.format.bits / 8) > 0xffffffffLL)
        {
            info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
            rf64AutoDowngrade = unknown;
        }
    }

    SF_VIRTUAL_IO io { fileLength, fileSeek, fileRead, fileWrite, fileTell };
    handle = sf_open_virtual (&io, SFM_WRITE, &info, &file);
    if (handle == nullptr)
    {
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
    for (const auto& c : plan.chunks)
    {
        SF_CHUNK_INFO chunk {};
        std::strncpy (chunk.id, c.id.toRawUTF8(), sizeof chunk.id - 1);
        chunk.id_size = static_cast<unsigned> (std::strlen (chunk.id));
        chunk.datalen = static_cast<unsigned> (c.bytes.size());
        chunk.data = const_cast<char*> (c.bytes.data());
        if (sf_set_chunk (handle, &chunk) != SF_ERR_NO_ERROR)
            throw Failure ("cannot write the input's " + c.id.trim() + " chunk into the output: "
                           + file.targetFile().getFullPathName());
    }
}

// Closes only what close() did not, for instance when an exception ends the render. Errors are not
// reported from here.
SoundFileWriter::~SoundFileWriter()
{
    if (handle != nullptr)
        sf_close (handle);
}

bool SoundFileWriter::write (const int** samples, int n)
{
    const int channels = static_cast<int> (numChannels);
    interleaved.resize (static_cast<size_t> (n * channels));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            interleaved[static_cast<size_t> (i * channels + ch)] = samples[ch][i];

    sf_count_t written;
    if (isFloat)
    {
        floats.resize (interleaved.size());
        std::memcpy (floats.data(), interleaved.data(), interleaved.size() * sizeof (float));
        written = sf_writef_float (handle, floats.data(), n);
    }
    else
    {
        written = sf_writef_int (handle, interleaved.data(), n);
    }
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
    auto* f = handle;
    handle = nullptr;
    const int error = sf_close (f);
    file.throwIfFailed();
    if (error != SF_ERR_NO_ERROR)
        throw Failure ("cannot write output (" + juce::String (sf_error_number (error)) + "): " + file.targetFile().getFullPathName());
}

// For use after write has returned false and before close(), while the handle can still be asked
// for its error.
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
    std::vector<float> block (static_cast<size_t> (4096 * std::max (1, info.channels)));
    for (sf_count_t got; (got = sf_read_float (f, block.data(), static_cast<sf_count_t> (block.size()))) > 0;)
        for (sf_count_t i = 0; i < got; ++i)
            if (const float magnitude = std::abs (block[static_cast<size_t> (i)]); std::isfinite (magnitude))
            {
                levels.peak = std::max (levels.peak, magnitude);
                levels.overFullScale += magnitude > 1.0f ? 1 : 0;
            }
    sf_close (f);
    return levels;
}

// Writes a whole buffer as 24-bit WAV in one go, without a plan. The target is only committed once
// closing has succeeded.
void writeWavFile (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& target)
{
    TemporaryFile file (target, "output");
    SF_INFO info {};
    info.samplerate = static_cast<int> (sampleRate);
    info.channels = audio.getNumChannels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SF_VIRTUAL_IO io { fileLength, fileSeek, fileRead, fileWrite, fileTell };
    auto* handle = sf_open_virtual (&io, SFM_WRITE, &info, &file);
    if (handle == nullptr)
        throw Failure ("cannot write output (" + juce::String (sf_strerror (nullptr)) + "): " + target.getFullPathName());

    // libsndfile wants frames, JUCE holds channels: with 2 channels, sample 3 of channel 1 goes to
    // index 7.
    std::vector<float> interleaved (static_cast<size_t> (audio.getNumSamples() * info.channels));
    for (int ch = 0; ch < info.channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            interleaved[static_cast<size_t> (i * info.channels + ch)] = audio.getSample (ch, i);
    sf_command (handle, SFC_SET_CLIPPING, nullptr, SF_TRUE); // full scale is the largest code, never a wrap
    sf_writef_float (handle, interleaved.data(), audio.getNumSamples());
    const int error = sf_close (handle);
    file.throwIfFailed();
    if (error != SF_ERR_NO_ERROR)
        throw Failure ("cannot write output (" + juce::String (sf_error_number (error)) + "): " + target.getFullPathName());
    // Must come last: each failure reported above throws before the temporary file is committed.
    file.commit();
}
} // namespace lumbrel::render
