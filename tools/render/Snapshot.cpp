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

    if (input != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        if (! input.existsAsFile())
            throw Failure ("input not found: " + input.getFullPathName());
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
        if (reader == nullptr)
            throw Failure ("input is unreadable or of an unsupported format: " + input.getFullPathName());
        if (reader->numChannels < 1 || reader->numChannels > 2)
            throw Failure ("only mono and stereo files can be processed");

        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels),
                                        static_cast<int> (std::min<juce::int64> (reader->lengthInSamples, 1 << 24)));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        process (processor, audio, {}, reader->sampleRate, settings.blockSize, false);
    }
    else
    {
        processor.prepareToPlay (48000.0, settings.blockSize);
    }

    processor.storeUiScale (scale);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    // Let the attachments, the badge and the refresh tick catch up, as they would on screen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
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
