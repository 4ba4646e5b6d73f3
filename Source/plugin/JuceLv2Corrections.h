#pragma once

#include <juce_core/juce_core.h>

// What the plug-in does differently to get along with JUCE 7's LV2 wrapper (seen in 7.0.5, the
// JUCE Debian installs). Each is on only for the JUCE 7 releases; a newer JUCE must be tried
// without them before they are turned on for it.
namespace lumbrel::juceLv2
{
/** The wrapper reads from an optional audio port the host left unconnected, and crashes: a
    bus that is off by default is one an LV2 host may leave unconnected. */
inline constexpr bool readsUnconnectedPorts = JUCE_MAJOR_VERSION == 7;

/** The wrapper writes the host's lv2:enabled port into the bypass parameter before every
    block (an unconnected port as "enabled"), undoing the user's Bypass, its automation and a
    restored bypass. */
inline constexpr bool overridesTheBypassParameter = JUCE_MAJOR_VERSION == 7;

/** The wrapper ends an instance on the host's thread while the plug-in's timers (its
    parameters' tree, its own) run on the wrapper's message thread: one may be inside its
    callback as the processor is destroyed under it, and take the host down. */
inline constexpr bool endsInstancesBesideTheirTimers = JUCE_MAJOR_VERSION == 7;

/** The wrapper's own ports after the audio ports: its atom input and output, the latency,
    free-wheeling and enabled ports. The parameters' ports are numbered after them. */
inline constexpr int wrapperPortsAfterAudio = 5;
} // namespace lumbrel::juceLv2
