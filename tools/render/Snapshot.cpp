#include "Snapshot.h"
#include "AudioFiles.h"
#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "RenderLoop.h"
#include "SafePaths.h"
#include "TemporaryFileStream.h"

namespace lumbrel::render
{
void writeSnapshot (const juce::File& png, double scale, const juce::File& input, const Settings& settings)
{
    if (! (scale >= 0.75 && scale <= 2.0))
        throw Failure ("scale must be between 0.75 and 2");
    checkWrites ({ { input, "input" }, { settings.state, "state file" } }, { { png, "snapshot" } });
    TemporaryFile temporary (png, "snapshot");

    LumbrelProcessor processor;
    configure (processor, settings);

    juce::AudioBuffer<float> audio;
    double rate = 48000.0;

    if (input != juce::File())
    {
        checkReadable ({ input, "input" });
        auto in = openAudio (input, "input");
        auto& reader = *in.reader;
        if (reader.numChannels < 1 || reader.numChannels > 2)
            throw Failure ("only mono and stereo files can be processed: " + input.getFullPathName());
        rate = reader.sampleRate;
        // The window shows the last second played: the first minute is more than enough.
        const auto length = std::min<juce::int64> (reader.lengthInSamples, static_cast<juce::int64> (rate * 60.0));
        audio.setSize (static_cast<int> (reader.numChannels), static_cast<int> (length));
        reader.read (&audio, 0, audio.getNumSamples(), 0, true, audio.getNumChannels() > 1);
        auto rendered = audio;
        renderBuffer (processor, rendered, rate, settings.blockSize);
    }
    else
    {
        processor.prepareToPlay (rate, settings.blockSize);
    }

    processor.storeUiScale (scale);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& window = dynamic_cast<LumbrelEditor&> (*editor);

    // Play on for a second, as a host would, with a tick of the editor's timers after each
    // 25 ms: the analyser shows live frames, the badge and the refresh tick catch up. The
    // ticks are ours, not the clock's, so the same file and settings draw the same picture.
    window.stopTimers();
    const int chunk = static_cast<int> (rate / 40.0);
    juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), chunk);
    juce::MidiBuffer midi;
    int position = 0;
    for (int tick = 0; tick < 40; ++tick)
    {
        block.clear();
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < chunk; ++i)
                block.setSample (ch, i, audio.getSample (ch, (position + i) % audio.getNumSamples()));
        position = audio.getNumSamples() > 0 ? (position + chunk) % audio.getNumSamples() : 0;

        if (audio.getNumSamples() > 0)
            processor.processBlock (block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // what the parameters queued
        window.runTimers();
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted (editor.get()); // as a host does before closing the window
    editor.reset();

    {
        TemporaryFileStream stream (temporary);
        juce::PNGImageFormat format;
        format.writeImageToStream (image, stream);
    }
    temporary.commit();
}
} // namespace lumbrel::render
