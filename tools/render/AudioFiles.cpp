#include "AudioFiles.h"

#include <cerrno>
#include <cstring>

namespace lumbrel::render
{
namespace
{
/** How many whole frames an AIFF file really holds after its SSND header, which JUCE's
    reader does not check against the file's size; -1 if that cannot be told. */
juce::int64 aiffFramesPresent (juce::InputStream& in, int bytesPerFrame)
{
    const auto size = in.getTotalLength();
    in.setPosition (12);
    while (in.getPosition() + 8 <= size)
    {
        char id[4];
        in.read (id, 4);
        const auto length = static_cast<juce::uint32> (in.readIntBigEndian());
        const auto start = in.getPosition();
        if (std::memcmp (id, "SSND", 4) == 0)
        {
            const auto offset = static_cast<juce::uint32> (in.readIntBigEndian());
            const auto dataStart = start + 8 + offset;
            return bytesPerFrame > 0 ? std::max<juce::int64> (0, size - dataStart) / bytesPerFrame : -1;
        }
        in.setPosition (start + length + (length & 1u));
    }
    return -1;
}

FileKind kindOfReader (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    if (name.containsIgnoreCase ("AIFF"))
        return FileKind::aiff;
    if (name.containsIgnoreCase ("FLAC"))
        return FileKind::flac;
    return FileKind::ogg;
}

std::unique_ptr<juce::FileInputStream> openStream (const juce::File& file, const juce::String& role)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        throw Failure ("cannot read " + role + " (" + stream->getStatus().getErrorMessage() + "): " + file.getFullPathName());
    return stream;
}
} // namespace

juce::String nameOf (FileKind kind)
{
    switch (kind)
    {
        case FileKind::wav:
            return "WAV";
        case FileKind::aiff:
            return "AIFF";
        case FileKind::flac:
            return "FLAC";
        case FileKind::ogg:
            return "Ogg Vorbis";
    }
    return {};
}

InputFile openAudio (const juce::File& file, const juce::String& role)
{
    InputFile in;
    juce::String whyNot;
    if (auto wav = WavReader::open (openStream (file, role), whyNot))
    {
        in.declaredLength = wav->declaredLength;
        in.wav = wav->layout;
        in.format = { static_cast<int> (wav->bitsPerSample), wav->usesFloatingPointData };
        in.reader = std::move (wav);
        return in;
    }
    if (whyNot.isNotEmpty())
        throw Failure (role + " is a " + whyNot + ": " + file.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    in.reader.reset (formats.createReaderFor (openStream (file, role)));
    if (in.reader == nullptr)
        throw Failure (role + " is not a WAV, AIFF, FLAC or Ogg Vorbis file: " + file.getFullPathName());

    in.kind = kindOfReader (*in.reader);
    in.declaredLength = in.reader->lengthInSamples;
    in.format = { static_cast<int> (in.reader->bitsPerSample), in.reader->usesFloatingPointData };
    if (in.kind == FileKind::ogg)
        in.format = { 32, true }; // decoded to float, whatever the encoder started from

    if (in.kind == FileKind::aiff)
    {
        auto stream = openStream (file, role);
        const auto present = aiffFramesPresent (*stream, static_cast<int> (in.reader->numChannels * in.reader->bitsPerSample / 8));
        if (present >= 0 && present < in.reader->lengthInSamples)
            in.reader = std::make_unique<juce::AudioSubsectionReader> (in.reader.release(), 0, present, true);
    }
    return in;
}

OutputPlan planOutput (const juce::File& output, const InputFile& input)
{
    OutputPlan plan;
    const auto extension = output.getFileExtension().toLowerCase();
    if (extension.isEmpty())
        plan.kind = input.kind;
    else if (extension == ".wav" || extension == ".wave")
        plan.kind = FileKind::wav;
    else if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        plan.kind = FileKind::aiff;
    else if (extension == ".flac")
        plan.kind = FileKind::flac;
    else if (extension == ".ogg" || extension == ".oga")
        plan.kind = FileKind::ogg;
    else
        throw Failure ("cannot write " + extension + " files (the output must end in .wav, .aiff, .flac or .ogg): "
                       + output.getFullPathName());

    const auto source = input.format;
    const auto target = nameOf (plan.kind);
    auto at = [] (SampleFormat f) { return juce::String (f.bits) + "-bit " + (f.isFloat ? "float" : "integer"); };

    switch (plan.kind)
    {
        case FileKind::wav:
            plan.format = source;
            break;

        case FileKind::ogg:
            plan.format = { 32, false }; // JUCE's Vorbis writer takes full-scale 32-bit integers
            break;

        case FileKind::aiff:
        case FileKind::flac:
        {
            // The depths JUCE writes these at, all integer.
            const auto depths = plan.kind == FileKind::aiff ? juce::Array<int> { 8, 16, 24 } : juce::Array<int> { 16, 24 };
            if (source.isFloat)
            {
                plan.format = { 24, false };
                plan.note = at (source) + " samples written as 24-bit integer " + target;
                break;
            }
            plan.format = { 0, false };
            for (int bits : depths)
                if (bits >= source.bits && plan.format.bits == 0)
                    plan.format.bits = bits;
            if (plan.format.bits == 0)
                throw Failure ("cannot write " + target + " at " + juce::String (source.bits)
                               + " bits without losing bits (write a .wav instead): " + output.getFullPathName());
            if (plan.format.bits != source.bits)
                plan.note = at (source) + " samples written as " + at (plan.format) + " " + target;
            break;
        }
    }
    return plan;
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputPlan& plan, std::unique_ptr<juce::OutputStream> stream,
                                                       const InputFile& input, juce::int64 expectedFrames)
{
    const auto rate = input.reader->sampleRate;
    const auto channels = input.reader->numChannels;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (plan.kind == FileKind::wav)
    {
        WavLayout layout = input.kind == FileKind::wav ? input.wav : WavLayout {};
        layout.isFloat = plan.format.isFloat;
        return std::make_unique<WavWriter> (stream.release(), rate, static_cast<int> (channels), plan.format.bits,
                                            layout, expectedFrames);
    }

    const auto metadata = input.kind == plan.kind ? input.reader->metadataValues : juce::StringPairArray {};
    std::unique_ptr<juce::AudioFormat> format;
    int quality = 0;
    if (plan.kind == FileKind::aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (plan.kind == FileKind::flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    if (plan.kind != FileKind::aiff)
        quality = format->getQualityOptions().size() - 1; // the best it offers: we are not here to lose detail

    writer.reset (format->createWriterFor (stream.get(), rate, channels, plan.format.bits, metadata, quality));
    if (writer == nullptr)
        throw Failure ("cannot write " + nameOf (plan.kind) + " at " + juce::String (plan.format.bits) + " bits");
    stream.release(); // the writer owns it now
    return writer;
}
} // namespace lumbrel::render
