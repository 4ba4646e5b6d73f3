#include "OutputPlan.h"
#include "LibsndfileChunkLimits.h"

#include <sndfile.h>

#include <algorithm>

namespace lumbrel::render
{
namespace
{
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

int lossySubtype (FileKind kind)
{
    return kind == FileKind::ogg ? SF_FORMAT_VORBIS : kind == FileKind::opus ? SF_FORMAT_OPUS
                                                                             : SF_FORMAT_MPEG_LAYER_III;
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

// libsndfile writes integer AIFF as plain AIFF unless a byte order is asked for, which only
// AIFF-C can name: 16-bit .aifc is asked for big-endian, 'twos', which every reader knows.
// Its 24- and 32-bit AIFF-C types ('in24', '42n1', 'in32', '23ni') other tools cannot read:
// plain AIFF then.
int sndfileFormatOf (const OutputPlan& plan)
{
    if (plan.lossy)
        return majorFor (plan.kind) | lossySubtype (plan.kind);
    const int format = majorFor (plan.kind) | subtypeFor (plan.kind, plan.format);
    const bool twosAifc = plan.kind == FileKind::aifc && ! plan.format.isFloat && plan.format.bits == 16;
    return twosAifc ? format | SF_ENDIAN_BIG : format;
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
    info.format = sndfileFormatOf (plan);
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
} // namespace lumbrel::render
