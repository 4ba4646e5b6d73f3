/* Preloaded into Ardour's tools by the Ardour host test: when the process dies of a signal,
   it writes the dying thread's stack to the file $LUMBREL_CRASH_REPORT, so the test can tell
   a crash in Lumbrel's code from one in Ardour's own. Nothing here allocates once loaded:
   the heap may be the thing that is broken. */
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int reportFile = -1;

static void report (int sig)
{
    if (reportFile >= 0)
    {
        void* frames[64];
        const int count = backtrace (frames, 64);
        const char* name = strsignal (sig);
        (void) ! write (reportFile, name, strlen (name));
        (void) ! write (reportFile, "\n", 1);
        backtrace_symbols_fd (frames, count, reportFile);
    }
    signal (sig, SIG_DFL);
    raise (sig);
}

__attribute__ ((constructor)) static void install (void)
{
    const char* path = getenv ("LUMBREL_CRASH_REPORT");
    if (path == NULL || *path == '\0')
        return;
    reportFile = open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    /* The first backtrace loads the unwinder, which allocates: done now, not when dying. */
    void* warm[2];
    backtrace (warm, 2);

    const int signals[] = { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL };
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; ++i)
        signal (signals[i], report);
}
