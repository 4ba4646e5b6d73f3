// Watches what an audio thread must never do. The test binary that links RealtimeGuard.cpp
// replaces operator new and interposes the pthread mutex and rwlock calls; while an
// AudioThreadScope is alive on a thread, every allocation and every lock that thread
// makes is counted. Other threads (the message thread, JUCE's timer thread) are not.
#pragma once

namespace lumbrel::test
{
struct RealtimeViolations
{
    int allocations = 0;
    int locks = 0;
};

/** Marks the calling thread as an audio thread for as long as it lives. */
class AudioThreadScope
{
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope (const AudioThreadScope&) = delete;
    AudioThreadScope& operator= (const AudioThreadScope&) = delete;
};

/** What every audio thread has done since the last reset. */
RealtimeViolations realtimeViolations();
void resetRealtimeViolations();
} // namespace lumbrel::test
