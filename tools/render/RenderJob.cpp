#include "RenderJob.h"

#include "PluginProcessor.h"
#include "Presets.h"
#include "StateBlock.h"

#include <unistd.h>

namespace lumbrel::render
{
namespace
{
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file, const char* what)
{
    if (! file.existsAsFile())
        throw Failure (juce::String (what) + " not found: " + file.getFullPathName());
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw Failure (juce::String (what) + " is unreadable or of an unsupported format: " + file.getFullPathName());
    return reader;
}

float parseNumber (const juce::String& text, const juce::String& id)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE") || ! (t.containsAnyOf ("0123456789")))
        throw Failure ("malformed value for " + id + ": '" + text + "'");
    return t.getFloatValue();
}

void setParameter (LumbrelProcessor& p, const juce::String& id, const juce::String& text)
{
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
        throw Failure ("unknown parameter: " + id + " (see --list-params)");

    float value;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        const int index = choice->choices.indexOf (text.trim(), true);
        if (index < 0)
            throw Failure ("unknown choice for " + id + ": '" + text + "' (one of: " + choice->choices.joinIntoString (", ") + ")");
        value = static_cast<float> (index);
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
    {
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "true" || t == "1")
            value = 1.0f;
        else if (t == "off" || t == "false" || t == "0")
            value = 0.0f;
        else
            throw Failure ("malformed value for " + id + ": '" + text + "' (on or off)");
    }
    else
    {
        value = parseNumber (text, id);
    }

    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

juce::File temporaryBeside (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + ".partial-" + juce::String (getpid()));
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openMainInput (juce::AudioFormatManager& formats, const juce::File& input)
{
    auto reader = openReader (formats, input, "input");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw Failure ("only mono and stereo files can be processed (" + input.getFileName() + " has "
                       + juce::String (reader->numChannels) + " channels)");
    return reader;
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, int channels)
{
    if (reader.lengthInSamples > std::numeric_limits<int>::max())
        throw Failure ("file too long");
    juce::AudioBuffer<float> buffer (channels, static_cast<int> (reader.lengthInSamples));
    reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, channels > 1);
    return buffer;
}

void configure (LumbrelProcessor& p, const Settings& s)
{
    if (s.state != juce::File())
    {
        juce::MemoryBlock block;
        if (! s.state.loadFileAsData (block))
            throw Failure ("cannot read state file: " + s.state.getFullPathName());
        const auto before = lumbrel::readStateXml (block.getData(), static_cast<int> (block.getSize()));
        if (before == nullptr || ! before->getTagName().equalsIgnoreCase ("LUMBREL"))
            throw Failure ("not a Lumbrel state file: " + s.state.getFullPathName());
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    if (s.preset.isNotEmpty())
    {
        int itemId = 0;
        for (size_t row = 0; row < LumbrelPresets::all.size(); ++row)
            if (s.preset.equalsIgnoreCase (LumbrelPresets::all[row].name))
                itemId = static_cast<int> (row) + 1;
        if (itemId == 0)
            throw Failure ("unknown preset: '" + s.preset + "' (see --list-presets)");
        LumbrelPresets::apply (p.apvts, itemId);
    }

    for (const auto& [id, value] : s.sets)
        setParameter (p, id, value);
}

float process (LumbrelProcessor& p, juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& sidechain,
               double sampleRate, int blockSize, bool showProgress)
{
    const int mainChannels = audio.getNumChannels();
    const int scChannels = sidechain.getNumChannels();
    auto set = [] (int n) { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (mainChannels));
    layout.inputBuses.add (set (scChannels));
    layout.outputBuses.add (set (mainChannels));
    if (! p.setBusesLayout (layout))
        throw Failure ("only mono and stereo files can be processed");

    p.prepareToPlay (sampleRate, blockSize);
    const int latency = p.getLatencySamples();
    const int length = audio.getNumSamples();
    const int total = length + latency;   // the tail carries the last input out of the engine

    juce::AudioBuffer<float> block (mainChannels + scChannels, blockSize);
    juce::MidiBuffer midi;
    float largestReduction = 0.0f;
    int lastPercent = -1;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        block.setSize (mainChannels + scChannels, n, false, false, true);
        block.clear();
        for (int ch = 0; ch < mainChannels + scChannels; ++ch)
        {
            const auto& source = ch < mainChannels ? audio : sidechain;
            const int sourceChannel = ch < mainChannels ? ch : ch - mainChannels;
            const int available = std::min (n, source.getNumSamples() - start);
            if (available > 0)
                block.copyFrom (ch, 0, source, sourceChannel, start, available);
        }

        p.processBlock (block, midi);
        largestReduction = std::max (largestReduction, p.engine.snapshot.maxReductionDb.load());

        // Output sample t carries input t - latency: shift it back into place.
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
                if (const int t = start + i - latency; t >= 0)
                    audio.setSample (ch, t, block.getSample (ch, i));

        if (showProgress)
            if (const int percent = static_cast<int> (100LL * (start + n) / total); percent != lastPercent)
                std::fprintf (stderr, "\rrendering %3d%%", lastPercent = percent);
    }
    if (showProgress)
        std::fprintf (stderr, "\n");
    return largestReduction;
}

void renderFile (const juce::File& input, const juce::File& output, const Settings& s)
{
    if (input.getFullPathName() == output.getFullPathName()
        || (output.exists() && input.getLinkedTarget() == output.getLinkedTarget()))
        throw Failure ("output path is the input file: " + output.getFullPathName());
    if (s.blockSize < 1 || s.blockSize > 65536)
        throw Failure ("block size must be between 1 and 65536");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = openMainInput (formats, input);
    auto* format = formats.findFormatForFileExtension (input.getFileExtension());
    if (format == nullptr)
        throw Failure ("unsupported input format: " + input.getFileName());

    auto audio = readAll (*reader, static_cast<int> (reader->numChannels));

    juce::AudioBuffer<float> sidechain;
    if (s.sidechain != juce::File())
    {
        auto scReader = openReader (formats, s.sidechain, "sidechain");
        if (scReader->sampleRate != reader->sampleRate)
            throw Failure ("sidechain sample rate " + juce::String (scReader->sampleRate) + " Hz differs from the input's "
                           + juce::String (reader->sampleRate) + " Hz");
        sidechain = readAll (*scReader, std::min (2, static_cast<int> (scReader->numChannels)));
    }

    LumbrelProcessor processor;
    configure (processor, s);

    const bool longFile = audio.getNumSamples() > reader->sampleRate * 5.0;
    process (processor, audio, sidechain, reader->sampleRate, s.blockSize, longFile && isatty (STDERR_FILENO));

    const auto temporary = temporaryBeside (output);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (! stream->openedOk())
            throw Failure ("cannot write output: " + output.getFullPathName());
        stream->setPosition (0);
        stream->truncate();

        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
            stream.get(), reader->sampleRate, static_cast<unsigned> (audio.getNumChannels()),
            static_cast<int> (reader->bitsPerSample), reader->metadataValues, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temporary.deleteFile();
            throw Failure ("cannot write " + format->getFormatName() + " at " + juce::String (reader->bitsPerSample) + " bits");
        }
        stream.release();   // the writer owns it now
        const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        if (! written)
        {
            temporary.deleteFile();
            throw Failure ("cannot write output: " + output.getFullPathName());
        }
    }

    if (s.saveState != juce::File())
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        if (! s.saveState.replaceWithData (block.getData(), block.getSize()))
        {
            temporary.deleteFile();
            throw Failure ("cannot write state file: " + s.saveState.getFullPathName());
        }
    }

    if (! temporary.moveFileTo (output))
    {
        temporary.deleteFile();
        throw Failure ("cannot write output: " + output.getFullPathName());
    }
}

juce::String listPresets()
{
    juce::String text;
    juce::String category;
    for (const auto& preset : LumbrelPresets::all)
    {
        if (category != preset.category)
            text << (category = preset.category) << "\n";
        text << "  " << preset.name << "\n";
    }
    return text;
}

juce::String listParameters()
{
    LumbrelProcessor processor;
    juce::String text;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        text << ranged->getParameterID().paddedRight (' ', 13);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            text << choice->choices.joinIntoString (" | ");
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            text << "on | off";
        else
            text << ranged->getNormalisableRange().start << " to " << ranged->getNormalisableRange().end
                 << " " << ranged->getLabel();
        text << "   (default " << ranged->getText (ranged->getDefaultValue(), 32) << ")\n";
    }
    return text;
}
} // namespace lumbrel::render
