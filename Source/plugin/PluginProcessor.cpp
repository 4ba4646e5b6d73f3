#include "PluginProcessor.h"
#include "gui/PluginEditor.h"
#include "JuceLv2Corrections.h"
#include "Lv2ParameterPorts.h"
#include "StateBlock.h"

namespace lumbrel
{
juce::AudioProcessor::BusesProperties LumbrelProcessor::busesFor (WrapperType wrapper)
{
    // An LV2 host must connect a sidechain that is enabled by default, so where the wrapper
    // would read an unconnected one it is. The Standalone offers no way to enable a bus, so
    // there it is on from the start too, its pair beside the main inputs.
    const bool sidechainOnByDefault = (wrapper == juce::AudioProcessor::wrapperType_LV2 && juceLv2::readsUnconnectedPorts)
                                      || wrapper == juce::AudioProcessor::wrapperType_Standalone;

    return juce::AudioProcessor::BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), sidechainOnByDefault);
}

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

LumbrelProcessor::LumbrelProcessor()
    : juce::AudioProcessor (busesFor (juce::PluginHostType::getPluginLoadedAs())),
      apvts (*this, nullptr, stateRootTag, createLayout())
{
    latencyParameterOf (apvts)->addListener (this);
    // Known before the host first asks: a latency that changes at the first preparation
    // reaches a VST3 host as a restart request a moment later, from JUCE's own message
    // thread, while the host may already be playing.
    reportLatency (latencyMode());
    startTimerHz (10);
    engines.setWatched (false); // nobody reads the display until an editor opens
}

LumbrelProcessor::~LumbrelProcessor()
{
    stopTimer();
    if (auto* editor = getActiveEditor()) // a host that deletes us first must not call back into us
        editor->removeComponentListener (&editorReaders);
    latencyParameterOf (apvts)->removeListener (this);
}

//==============================================================================
bool LumbrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing bus counts as disabled, which the mono-or-stereo test below then refuses.
    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses[0];
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses[0];

    // Main input and output must match: stereo to stereo passes, mono to stereo does not.
    if (mainIn != mainOut || ! isMonoOrStereo (mainIn))
        return false;

    if (layouts.inputBuses.size() < 2)
        return true;

    // The sidechain may differ from the main bus, for example a mono sidechain on a stereo track.
    const auto& sidechain = layouts.inputBuses[1];
    return sidechain.isDisabled() || isMonoOrStereo (sidechain);
}

juce::AudioProcessorParameter* LumbrelProcessor::getBypassParameter() const
{
    // Without one, that wrapper bypasses through processBlockBypassed when the host's port
    // says so, and Bypass stays the user's own.
    if (wrapperType == wrapperType_LV2 && juceLv2::overridesTheBypassParameter)
        return nullptr;

    return bypassParameterOf (apvts);
}

const juce::String LumbrelProcessor::getProgramName (int)
{
    // Steinberg's validator rejects a VST3 whose only program has no name.
    return wrapperType == wrapperType_VST3 ? "Default" : juce::String();
}

// Each editor adds one reader here, and EditorReaders takes it off again when that editor is
// deleted; the two must stay paired or the engines' watched state goes wrong.
juce::AudioProcessorEditor* LumbrelProcessor::createEditor()
{
    auto* editor = new LumbrelEditor (*this);
    editor->addComponentListener (&editorReaders);
    countDisplayReader (+1);
    return editor;
}

// Called from the Component destructor, when the editor's derived part is already gone, so only
// Component functions may be used on it.
void LumbrelProcessor::EditorReaders::componentBeingDeleted (juce::Component& editor)
{
    editor.removeComponentListener (this);
    processor.countDisplayReader (-1);
}

// The engines hear only of changes between none and some: 0 to 1 switches watching on, 1 to 2 does
// nothing, 1 to 0 switches it off. The count never drops below zero.
void LumbrelProcessor::countDisplayReader (int change)
{
    const bool watched = displayReaderCount > 0;
    displayReaderCount = std::max (0, displayReaderCount + change);
    if ((displayReaderCount > 0) != watched)
        engines.setWatched (displayReaderCount > 0);
}

//==============================================================================
void LumbrelProcessor::readSettings (bool bypassed)
{
    values.writeInto (engines.settings);
    engines.settings.bypass = engines.settings.bypass || bypassed;
}

LatencyMode LumbrelProcessor::latencyMode() const noexcept
{
    return values.latencyMode();
}

void LumbrelProcessor::prepareToPlay (double sampleRate, int)
{
    // The settings are filled before prepare so that the engines start from the current
    // parameters.
    readSettings (false);
    prepare (engines, sampleRate, latencyMode());
    // The rate is read back from the engine, so that the analysers and the reported latency follow
    // the rate it holds.
    const double rate = engines.engine (LatencyMode::standard).sampleRate;
    channelAnalysis.prepare (rate);
    sidechainSignal.prepare (rate);

    // Stored before reportLatency, which reads it and does nothing while it is zero.
    preparedRate.store (rate);
    reportLatency (latencyMode());
}

void LumbrelProcessor::reportLatency (LatencyMode mode)
{
    // Before the first preparation, the rate most sessions run at: the frame is the same at
    // 44.1 and 48 kHz, so those sessions never see the latency change.
    constexpr double rateBeforePreparation = 48000.0;
    const double prepared = preparedRate.load();
    const double rate = prepared > 0.0 ? prepared : rateBeforePreparation;
    const int latency = latencyFor (rate, mode);
    const juce::ScopedLock lock (latencyLock);
    if (getLatencySamples() != latency)
        setLatencySamples (latency);
}

void LumbrelProcessor::parameterValueChanged (int, float normalised)
{
    // Hosts may set parameters from their audio thread, where telling them is not allowed.
    // The tree's own copy of the value may not have caught up yet: the new one is here.
    if (juce::MessageManager::existsAndIsCurrentThread())
        reportLatency (latencyModeOf (latencyParameterOf (apvts)->convertFrom0to1 (normalised)));
}

void LumbrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine (buffer, false);
}

void LumbrelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine (buffer, true);
}

void LumbrelProcessor::runEngine (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const auto* mainBus = getBus (true, 0);
    const auto* sidechainBus = getBus (true, 1);
    // Never reach past the buffer, whatever the buses claim.
    const int mainChannels = juce::jmin (mainBus != nullptr ? mainBus->getNumberOfChannels() : 0,
                                         buffer.getNumChannels());
    const int sidechainChannels = sidechainBus != nullptr && sidechainBus->isEnabled()
                                      ? juce::jmin (sidechainBus->getNumberOfChannels(), 2,
                                                    buffer.getNumChannels() - mainChannels)
                                      : 0;

    sidechainPresent.store (sidechainSignal.update (buffer.getArrayOfReadPointers() + mainChannels,
                                                    sidechainChannels, numSamples));

    if (mainChannels < 2)
        channelState.store (static_cast<int> (ChannelState::Mono));
    else
        channelState.store (static_cast<int> (channelAnalysis.update (buffer.getReadPointer (0),
                                                                      buffer.getReadPointer (1), numSamples)));

    readSettings (bypassed);

    if (mainChannels > 0)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        lumbrel::processBlock (engines, engines.settings.latency, channels, mainChannels, channels + mainChannels,
                               sidechainChannels, numSamples);
    }
}

//==============================================================================
void LumbrelProcessor::storeUiScale (double scale)
{
    const juce::ScopedLock lock (stateLock);
    // Kept as a property of the state tree, so it is saved with the session; the null undo manager
    // keeps it out of any undo history.
    apvts.state.setProperty ("uiScale", scale, nullptr);
}

void LumbrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    // copyState first brings the tree up to date with the parameters. The A/B slots are then added
    // to the same XML, where setStateInformation looks for them.
    if (auto xml = apvts.copyState().createXml())
    {
        session.compare.writeTo (*xml);
        copyXmlToBinary (*xml, destData);
    }
}

void LumbrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    sanitiseRestoredState (*xml, apvts);

    // The A/B slots travel beside the parameters; the user's undo steps belong to the
    // settings being replaced.
    session.compare.readFrom (*xml);
    session.history.forgetAll();

    {
        const juce::ScopedLock lock (stateLock);
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
    }

    // Hosts restore a project before they activate the plug-in, and read the latency when
    // they do. Told later, Ardour activates the plug-in again in the middle of playback,
    // which starts the engine over and drops what it held. A restore never runs on the
    // audio thread, so the host can be told from here.
    reportLatency (latencyMode());
}
} // namespace lumbrel

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new lumbrel::LumbrelProcessor();
    lumbrel::lv2::noteCreatedProcessor (*processor);
    return processor;
}
