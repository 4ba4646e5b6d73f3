#pragma once
// Where an LV2 instance ends. While no editor is open, JUCE's LV2 wrapper runs the plug-in's
// timers on a message thread of its own, and the host ends an instance from a thread of its
// own. An instance ended there could be destroyed while one of its timers is inside its
// callback, so it ends on the message thread instead.
#include <functional>

namespace lumbrel::lv2
{
/** Runs `end`, an instance's cleanup, on the wrapper's message thread while that thread runs
    (no editor holds the message loop), and waits for it; elsewhere, or if that thread does not
    take it within a few seconds, here. */
void endWhereItsTimersRun (std::function<void()> end);
} // namespace lumbrel::lv2
