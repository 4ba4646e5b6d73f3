#include "Snapshot.h"
#include "PluginProcessor.h"

namespace lumbrel::render
{
void writeSnapshot (const juce::File& png, double scale, const juce::File& input, const Settings& settings)
{
    if (! (scale >= 0.75 && scale <= 2.0))
        throw Failure ("scale must be between 0.75 and 2");

    LumbrelProcessor processor;
    configure (processor, settings);

    juce::AudioBuffer<float> audio;
    double rate = 48000.0;

    if (input != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto reader = openMainInput (formats, input);
        rate = reader->sampleRate;
        audio = readAll (*reader, static_cast<int> (reader->numChannels));
        auto rendered = audio;
        process (processor, rendered, {}, rate, settings.blockSize, false);
    }
    else
    {
        processor.prepareToPlay (rate, settings.blockSize);
    }

    processor.storeUiScale (scale);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    // Play on for a second, as a host would, while the editor's timers run: the analyser
    // shows live frames, the badge and the refresh tick catch up.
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted (editor.get());   // as a host does before closing the window
    editor.reset();

    const auto temporary = png.getSiblingFile ("." + png.getFileName() + ".partial");
    temporary.deleteFile();
    {
        juce::FileOutputStream stream (temporary);
        juce::PNGImageFormat format;
        if (! stream.openedOk() || ! format.writeImageToStream (image, stream))
        {
            temporary.deleteFile();
            throw Failure ("cannot write " + png.getFullPathName());
        }
    }
    if (! temporary.moveFileTo (png))
    {
        temporary.deleteFile();
        throw Failure ("cannot write " + png.getFullPathName());
    }
}
} // namespace lumbrel::render
