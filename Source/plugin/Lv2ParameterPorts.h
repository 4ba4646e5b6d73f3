#pragma once

// Every parameter as an LV2 control input port, beside its patch property. Hosts whose
// generic interfaces know control ports only (Audacity's dialog and macros) set parameters
// through these; hosts that read patch properties (Ardour) keep using those, and the ports
// are marked for them not to be shown twice.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumbrel::lv2
{
/** The parameters' ports, numbered from `firstPort` in the processor's parameter order (the
    order the LV2 description lists them in). A port's value reaches its parameter only when
    it changes, as a host's patch:Set does, so a port that stands still never undoes a change
    made in the editor, through a property or by a restored state: the last change wins. */
class ParameterPorts
{
public:
    ParameterPorts (juce::AudioProcessor&, uint32_t firstPort);

    /** Takes the host's connection if `port` is a parameter's. */
    bool connect (uint32_t port, void* data) noexcept;

    /** After a state restore. The ports hold what the host had before it, or what it sets
        them to with it (a session saved before the ports existed has only their defaults), so
        at the next block their values count as already applied; only what the host writes
        into them after that moves a parameter. */
    void takeValuesAsSeen() noexcept { restored.store (true, std::memory_order_release); }

    uint32_t firstPortIndex() const noexcept { return firstPort; }
    size_t size() const noexcept { return ports.size(); }
    /** Parameter `k`'s value in its own unit, the port's. */
    float plainValue (size_t k) const noexcept;

    /** On the audio thread, before each block (the only time a plug-in may read its ports):
        each port that moved sets its parameter. */
    void applyChanges() noexcept;

private:
    struct Port
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::RangedAudioParameter* ranged = nullptr;
        const float* value = nullptr;
        float seen = 0.0f;
        bool known = false;
    };

    uint32_t firstPort;
    std::vector<Port> ports;
    std::atomic<bool> restored { false };
};

/** While the plug-in's editor is open: each parameter that moves for any reason but its port
    (the editor, a property, a preset, an undo) is written to its port, as an LV2 interface
    tells its host of a control it moved. A host that keeps the ports' values, and records their
    automation, then follows the editor, and never saves a port value older than the state
    saved beside it, which a restore would otherwise take back. Runs on the editor's thread. */
class PortEcho : private juce::Timer
{
public:
    using Write = std::function<void (uint32_t port, float value)>;
    PortEcho (const ParameterPorts&, Write);
    ~PortEcho() override;

    /** The host's word (port_event) of a value it gave a port. */
    void hostWrote (uint32_t port, uint32_t size, uint32_t format, const void* value) noexcept;

private:
    void timerCallback() override;

    const ParameterPorts& ports;
    Write write;
    std::vector<float> lastValue, hostValue;
};

/** The plug-in's factory notes each processor it makes, and the LV2 entry point takes the one
    JUCE's wrapper has just made, to stand its ports beside it. */
void noteCreatedProcessor (juce::AudioProcessor&) noexcept;
juce::AudioProcessor* takeCreatedProcessor() noexcept;
} // namespace lumbrel::lv2
