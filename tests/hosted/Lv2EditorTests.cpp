// The plug-in's own LV2 interface (JUCE's editor) opened in a bare host over lilv, in a window
// of a virtual display, for what it tells the host of the parameters' ports.
#include "BareLv2Host.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using namespace lumbrel::test;

namespace
{
/** The plug-in's interface in a window of its own, with what it writes to the host kept. */
class OpenEditor
{
public:
    explicit OpenEditor (BareLv2Host& host)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);

        library = dlopen ((juce::String (LUMBREL_LV2_BUNDLE) + "/libLumbrel.so").toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        auto* entry = library != nullptr ? reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor")) : nullptr;
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            return;

        const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, host.handle() };
        const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (window) };
        const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* features[] = { &host.uridMapFeature(), &instanceAccess, &parent, &idle, nullptr };
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, LUMBREL_LV2_URI, LUMBREL_LV2_BUNDLE, writeToHost, this, &widget, features);
        if (ui != nullptr)
            idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    ~OpenEditor()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
        // The library stays loaded: JUCE's message thread may still hold a moment of it.
    }

    bool isOpen() const { return ui != nullptr && idleInterface != nullptr; }

    /** The host's idle calls, which run the interface's messages and timers, for a while. */
    void idleFor (std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end)
        {
            idleInterface->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    /** The host's word to the interface of a value it gave a port. */
    void tellPortValue (uint32_t port, float value) { descriptor->port_event (ui, port, sizeof (float), 0, &value); }

    std::vector<std::pair<uint32_t, float>> written;

private:
    static void writeToHost (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (protocol == 0 && size == sizeof (float))
            static_cast<OpenEditor*> (controller)->written.emplace_back (port, *static_cast<const float*> (buffer));
    }

    Display* display = nullptr;
    Window window = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

uint32_t portIndexOf (BareLv2Host& host, const char* symbol)
{
    const auto& ports = host.parameterPorts();
    for (const auto& port : ports)
        if (port.symbol == symbol)
            return port.index;
    ADD_FAILURE() << "no port " << symbol;
    return 0;
}
} // namespace

// With the editor open, a parameter moved by anything but its port (here a property, as the
// editor's own knobs do) is written to its port, so a host that keeps port values (and saves
// them beside the state) follows; one the host moved through its port is not written back.
TEST (Lv2Editor, WritesWhatMovesAParameterToItsPortAndNotWhatThePortMoved)
{
    BareLv2Host host (nullptr);
    ASSERT_TRUE (host.isReady());
    OpenEditor editor (host);
    ASSERT_TRUE (editor.isOpen()) << "the plug-in's interface did not open";

    juce::AudioBuffer<float> in (4, BareLv2Host::maxBlockSize), out (2, BareLv2Host::maxBlockSize);
    in.clear();
    auto runBlock = [&] { host.run (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), BareLv2Host::maxBlockSize); };

    editor.idleFor (std::chrono::milliseconds (200));
    EXPECT_TRUE (editor.written.empty()) << "the editor wrote ports as it opened";

    host.set ("depth", 12.0f);
    runBlock();
    editor.idleFor (std::chrono::milliseconds (500));
    ASSERT_EQ (editor.written.size(), 1u);
    EXPECT_EQ (editor.written[0], std::make_pair (portIndexOf (host, "depth"), 12.0f));

    editor.written.clear();
    host.setPort ("sharpness", 8.0f);
    editor.tellPortValue (portIndexOf (host, "sharpness"), 8.0f);
    runBlock();
    editor.idleFor (std::chrono::milliseconds (500));
    EXPECT_TRUE (editor.written.empty()) << "a port's own change was written back to it";
}
