// The wrapper's message thread is declared beside X11's window system, as in the wrapper.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Lv2InstanceEnd.h"
#include "JuceLv2Corrections.h"

#include <juce_gui_basics/juce_gui_basics.h>
#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include <atomic>
#include <memory>

namespace lumbrel::lv2
{
namespace
{
// One end, run once by whichever thread takes it first.
struct PendingEnd
{
    explicit PendingEnd (std::function<void()> f) : end (std::move (f)) {}

    bool runIfUntaken()
    {
        if (taken.exchange (true))
            return false;
        end();
        finished.signal();
        return true;
    }

    std::function<void()> end;
    std::atomic<bool> taken { false };
    juce::WaitableEvent finished { true };
};

// Long enough for a message thread busy with every other instance's timers; a thread that
// never comes (a host blocking it from outside) costs the host this once, not forever.
constexpr int messageThreadWaitMs = 4000;
} // namespace

void endWhereItsTimersRun (std::function<void()> end)
{
   #if JUCE_LINUX || JUCE_BSD
    if constexpr (juceLv2::endsInstancesBesideTheirTimers)
    {
        // Held across the end, so that the last instance leaves the message thread and JUCE
        // to end here, on the host's thread, as the wrapper ends them: a thread cannot stop
        // itself.
        const juce::ScopedJuceInitialiser_GUI juceKept;
        const juce::SharedResourcePointer<juce::MessageThread> messageThread;

        if (messageThread->isRunning() && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            auto pending = std::make_shared<PendingEnd> (std::move (end));
            if (juce::MessageManager::callAsync ([pending] { pending->runIfUntaken(); }))
            {
                pending->finished.wait (messageThreadWaitMs);
                if (! pending->runIfUntaken())
                    pending->finished.wait(); // the message thread has it: let it finish
                return;
            }
            end = std::move (pending->end);
        }
    }
   #endif
    end();
}
} // namespace lumbrel::lv2
