#include "RenderJob.h"

#include "plugin/PluginProcessor.h"
#include "settings/ParameterValues.h"
#include "RenderSteps.h"
#include "StandardStreams.h"

namespace lumbrel::render
{
namespace
{
juce::String samplesText (juce::int64 frames, double rate)
{
    return juce::String (frames) + " samples (" + juce::String (static_cast<double> (frames) / rate, 2) + " s)";
}
} // namespace

RenderStats renderFile (const juce::File& inputFile, const juce::File& output, const JobOptions& options,
                        const Warn& warn, const Progress& progress)
{
    const auto& settings = options.settings;
    if (settings.blockSize < 1 || settings.blockSize > 65536)
        throw Failure ("block size must be between 1 and 65536");

    // 1. open
    std::vector<NamedFile> reads { { inputFile, "input" } };
    if (options.sidechain != juce::File())
        reads.push_back ({ options.sidechain, "sidechain" });
    for (const auto& r : reads)
        checkReadable (r);
    if (settings.state != juce::File())
        reads.push_back ({ settings.state, "state file" });
    if (const auto preset = presetFileOf (settings); preset != juce::File())
        reads.push_back ({ preset, "preset file" });
    for (const auto& other : options.otherInputs)
        if (other != inputFile)
            reads.push_back ({ other, "other input" });

    auto input = openAudio (inputFile, "input");
    auto& reader = *input.reader;
    if (reader.numChannels < 1 || reader.numChannels > 2)
        throw Failure ("only mono and stereo files can be processed (" + juce::String (reader.numChannels)
                       + " channels): " + inputFile.getFullPathName());

    std::unique_ptr<juce::AudioFormatReader> sidechain;
    if (options.sidechain != juce::File())
    {
        sidechain = openAudio (options.sidechain, "sidechain").reader;
        if (sidechain->sampleRate != reader.sampleRate)
            throw Failure ("sidechain sample rate " + juce::String (sidechain->sampleRate) + " Hz differs from the input's "
                           + juce::String (reader.sampleRate) + " Hz: " + options.sidechain.getFullPathName());
        if (sidechain->numChannels < 1 || sidechain->numChannels > 2)
            throw Failure ("only a mono or stereo sidechain can be listened to (" + juce::String (sidechain->numChannels)
                           + " channels): " + options.sidechain.getFullPathName());
    }

    // 2. plan
    const auto plan = planOutput (output, input);

    // 3. guard
    std::vector<NamedFile> writes;
    if (! options.toStandardOutput)
        writes.push_back ({ output, "output" });
    if (options.saveState != juce::File())
        writes.push_back ({ options.saveState, "state output" });
    checkWrites (reads, writes);
    if (options.noClobber)
        for (const auto& w : writes)
            checkAbsent (w);

    // 4. configure
    LumbrelProcessor processor;
    for (const auto& doubt : configure (processor, settings))
        warn (doubt);

    // A sidechain file is there to be listened to, unless the user said otherwise.
    auto* sidechainSwitch = processor.apvts.getParameter (lumbrel::ParamID::sidechain);
    if (sidechain != nullptr && ! setsParameter (settings, lumbrel::ParamID::sidechain))
        ParameterValues { { lumbrel::ParamID::sidechain, 1.0f } }.applyTo (processor.apvts);
    if (sidechain == nullptr && sidechainSwitch->getValue() > 0.5f)
        warn ("sidechain is on but no --sidechain file was given: detection runs on the input itself");

    // The engine works in 32-bit floats: 64-bit ones that go out unchanged are copied instead.
    const bool unchanged = leavesTheSoundUnchanged (processor);
    const bool copiesDoubles = unchanged && input.format.isFloat && input.format.bits == 64 && plan.format.isFloat
                               && plan.format.bits == 64;

    for (const auto& doubt : input.doubts)
        warn (doubt);
    for (const auto& note : plan.notes)
        if (! (copiesDoubles && note == doublesProcessedAsFloats))
            warn (note);
    const auto length = reader.lengthInSamples;
    if (sidechain != nullptr && sidechain->lengthInSamples < length && length < unknownLength)
        warn ("the sidechain is shorter than the input (" + samplesText (sidechain->lengthInSamples, reader.sampleRate)
              + " of " + samplesText (length, reader.sampleRate) + "): detection hears silence after its end");
    for (const auto& doubt : doubtsAbout (processor))
        warn (doubt);
    if (options.dither)
    {
        // Dither is for rounding to an integer depth; a user who asked for it hears of none.
        const auto* why = plan.lossy            ? "the output is lossy, and its encoder rounds as it will"
                          : plan.format.isFloat ? "the output holds floats, which are not rounded"
                          : unchanged && keepsStoredValues (input.format, plan.format)
                              ? "the settings leave the sound unchanged, so the input's own values are written"
                              : nullptr;
        if (why != nullptr)
            warn (juce::String ("--dither tpdf does nothing here: ") + why);
    }

    // 5. prepare
    TemporaryFile audioTemp (output, "output", ! options.noClobber);
    std::unique_ptr<TemporaryFile> stateTemp;
    if (options.saveState != juce::File())
    {
        stateTemp = std::make_unique<TemporaryFile> (options.saveState, "state output", ! options.noClobber);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        stateTemp->write (block.getData(), block.getSize());
        stateTemp->throwIfFailed();
    }

    SoundFileWriter writer (audioTemp, plan, input, length);

    // 6. render
    RenderStats stats;
    try
    {
        stats = copiesDoubles ? copyStream (reader, length, writer, settings.blockSize, progress)
                              : renderStream (processor, reader, length, sidechain.get(), writer,
                                              { input.format, plan.format, options.dither, unchanged }, settings.blockSize,
                                              progress);
    }
    catch (const Failure&)
    {
        if (writer.failed())
            writer.throwFailure(); // the file system's or the encoder's reason
        throw;
    }
    if (plan.lossy)
        stats.lossy = nameOf (plan.kind);
    // The engine measures what it would take away even when the settings let none of it through.
    if (unchanged)
        stats.largestReductionDb = 0.0f;

    // A file cut short is rendered for what it holds, never padded with silence.
    const auto claimed = std::max (input.declaredLength, length < unknownLength ? length : -1);
    if (stats.frames + input.lengthSlack < claimed)
        warn ("the input's header claims " + samplesText (claimed, reader.sampleRate) + " but the file holds "
              + samplesText (stats.frames, reader.sampleRate)
              + (reader.endedBecause.isNotEmpty() ? " (" + reader.endedBecause + ")" : juce::String())
              + ": rendering what is there");

    const auto sayFound = [&] (const SamplesFound& found, const juce::String& what) {
        if (found.count > 0)
            warn (juce::String (found.count) + " input samples " + what + " (the first at sample " + juce::String (found.first)
                  + ", channel " + juce::String (found.firstChannel + 1) + "): "
                  + (unchanged ? "written back as they were" : "processed as silence"));
    };
    sayFound (stats.nonFinite, "are not finite numbers");
    sayFound (stats.farPastLimit, "lie beyond +120 dBFS, far past any sound");

    // The encoders write their last frames and pages, and the header its sizes, now.
    writer.close();

    // What a listener hears of a lossy file is what its decoder makes of it.
    if (plan.lossy)
    {
        const auto decoded = decodedLevels (audioTemp.file());
        stats.peak = decoded.peak;
        stats.overFullScale = decoded.overFullScale;
    }

    // 7. commit: both files whole on disk before either replaces anything
    audioTemp.sync();
    if (stateTemp != nullptr)
        stateTemp->sync();
    if (options.toStandardOutput)
        copyToStandardOutput (audioTemp.file()); // and removed with audioTemp
    else
        audioTemp.commit();
    try
    {
        if (stateTemp != nullptr)
            stateTemp->commit();
    }
    catch (const Failure& failure)
    {
        // Checked before the render, this is a rename refused for a reason not foreseen:
        // the audio is in place by now, and the user must not be told otherwise.
        throw Failure (juce::String (failure.what()) + "; the audio output was written: " + audioTemp.targetFile().getFullPathName());
    }
    return stats;
}
} // namespace lumbrel::render
