#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** An X server of the program's own (Xvfb, from Debian's xvfb), so that the editor sits in a
    real window with a real keyboard focus, whatever display the machine has or lacks. */
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        // A number of its own, far from :0: a test program without a display of its own lets
        // JUCE try :0, and must never find this one there and lose it when we stop.
        for (int attempt = 0; attempt < 20 && ! ready; ++attempt)
            ready = start (400 + (static_cast<int> (::getpid()) * 7 + attempt * 31) % 5000);
    }

    bool start (int number)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return false;
        const auto fd = std::to_string (fds[1]), display = ":" + std::to_string (number);
        pid = ::fork();
        if (pid == 0)
        {
            ::close (fds[0]);
            // Its own process group, and none of our output: nothing of it outlives the tests.
            ::setpgid (0, 0);
            ::prctl (PR_SET_PDEATHSIG, SIGTERM); // even if the tests die
            const int quiet = ::open ("/dev/null", O_WRONLY);
            ::dup2 (quiet, 1);
            ::dup2 (quiet, 2);
            ::execlp ("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                      "1600x1200x24", static_cast<char*> (nullptr));
            ::_exit (127);
        }
        ::close (fds[1]);

        // Xvfb writes the number of its display once it accepts clients, or exits, its
        // number taken, and the pipe closes empty.
        std::string written;
        char c = 0;
        while (pid > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
            written += c;
        ::close (fds[0]);
        if (written.empty())
        {
            if (pid > 0)
                ::waitpid (pid, nullptr, 0);
            pid = -1;
            return false;
        }
        ::setenv ("DISPLAY", (":" + written).c_str(), 1);
        return true;
    }

    ~VirtualDisplay()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool ready = false;

private:
    pid_t pid = -1;
};
} // namespace

// Xlib's default answer to a protocol error is to end the process. Without a window manager,
// JUCE sets a property or two by atoms no one has made (its applications carry a handler that
// lets such an error pass; a plug-in relies on its host's). These tests carry one too.
void letProtocolErrorsPass()
{
    using Handler = int (*) (void*, void*);
    if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (::dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

// JUCE connects to the display when it starts, so the server comes first; listing the tests
// needs none.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    VirtualDisplay display;
    if (! display.ready)
    {
        std::fprintf (stderr, "could not start Xvfb (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    letProtocolErrorsPass();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
