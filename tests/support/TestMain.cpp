#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager lives for the whole run, so parameter trees, timers and
// plug-in hosting behave as they do in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
