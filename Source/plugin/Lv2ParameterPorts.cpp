#include "Lv2ParameterPorts.h"

#include <cmath>
#include <limits>

namespace lumbrel::lv2
{
ParameterPorts::ParameterPorts (juce::AudioProcessor& processor, uint32_t firstPortIn)
    : firstPort (firstPortIn)
{
    for (auto* parameter : processor.getParameters())
        ports.push_back ({ parameter, dynamic_cast<juce::RangedAudioParameter*> (parameter) });
}

bool ParameterPorts::connect (uint32_t port, void* data) noexcept
{
    if (port < firstPort || port - firstPort >= ports.size())
        return false;
    ports[port - firstPort].value = static_cast<const float*> (data);
    return true;
}

void ParameterPorts::applyChanges() noexcept
{
    const bool takeAsSeen = restored.exchange (false, std::memory_order_acquire);
    for (auto& port : ports)
    {
        if (port.value == nullptr)
            continue;
        const float value = *port.value;
        if (port.known && (value == port.seen || (std::isnan (value) && std::isnan (port.seen))))
            continue;
        port.seen = value;
        port.known = true;
        if (takeAsSeen || std::isnan (value))
            continue;

        // As the wrapper applies a patch:Set: in the parameter's own unit, sent on to the
        // host's properties and the editor only if it changes the value.
        const float normalised = port.ranged != nullptr ? port.ranged->convertTo0to1 (value) : juce::jlimit (0.0f, 1.0f, value);
        if (normalised != port.parameter->getValue())
            port.parameter->setValueNotifyingHost (normalised);
    }
}

float ParameterPorts::plainValue (size_t k) const noexcept
{
    const auto& port = ports[k];
    return port.ranged != nullptr ? port.ranged->convertFrom0to1 (port.ranged->getValue()) : port.parameter->getValue();
}

PortEcho::PortEcho (const ParameterPorts& portsIn, Write writeIn)
    : ports (portsIn), write (std::move (writeIn)), hostValue (portsIn.size(), std::numeric_limits<float>::quiet_NaN())
{
    // What the parameters hold as the editor opens is not written: a port the host has just
    // moved may not have reached its parameter yet.
    for (size_t k = 0; k < ports.size(); ++k)
        lastValue.push_back (ports.plainValue (k));
    startTimerHz (30);
}

PortEcho::~PortEcho() { stopTimer(); }

void PortEcho::hostWrote (uint32_t port, uint32_t size, uint32_t format, const void* value) noexcept
{
    const auto k = static_cast<size_t> (port - ports.firstPortIndex());
    if (port >= ports.firstPortIndex() && k < hostValue.size() && format == 0 && size == sizeof (float))
        hostValue[k] = *static_cast<const float*> (value);
}

void PortEcho::timerCallback()
{
    for (size_t k = 0; k < lastValue.size(); ++k)
    {
        const float value = ports.plainValue (k);
        if (value == lastValue[k])
            continue;
        lastValue[k] = value;
        // A parameter that moved to what the host gave its port came from the port.
        if (value != hostValue[k])
        {
            hostValue[k] = value;
            write (ports.firstPortIndex() + static_cast<uint32_t> (k), value);
        }
    }
}

namespace
{
std::atomic<juce::AudioProcessor*> lastCreated { nullptr };
}

void noteCreatedProcessor (juce::AudioProcessor& processor) noexcept { lastCreated.store (&processor); }

juce::AudioProcessor* takeCreatedProcessor() noexcept { return lastCreated.exchange (nullptr); }
} // namespace lumbrel::lv2
