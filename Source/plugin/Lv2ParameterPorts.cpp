#include "Lv2ParameterPorts.h"

#include <cmath>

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

void ParameterPorts::takeValuesAsSeen() noexcept
{
    // A restore never runs beside a block, but should one find the ports being applied, the
    // next block takes them as seen instead.
    if (applying.exchange (true, std::memory_order_acquire))
    {
        restored.store (true, std::memory_order_release);
        return;
    }
    for (auto& port : ports)
        if (port.value != nullptr)
        {
            port.seen = *port.value;
            port.known = true;
        }
    applying.store (false, std::memory_order_release);
}

void ParameterPorts::applyChanges() noexcept
{
    if (applying.exchange (true, std::memory_order_acquire))
        return;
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
    applying.store (false, std::memory_order_release);
}

namespace
{
std::atomic<juce::AudioProcessor*> lastCreated { nullptr };
}

void noteCreatedProcessor (juce::AudioProcessor& processor) noexcept { lastCreated.store (&processor); }

juce::AudioProcessor* takeCreatedProcessor() noexcept { return lastCreated.exchange (nullptr); }
} // namespace lumbrel::lv2
