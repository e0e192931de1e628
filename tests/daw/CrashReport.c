/* Preloaded into the Ardour tools the DAW tests run: when a fatal signal ends the process, the
   stack of the thread it hit is written to the standard error (the run's log) before the process
   dies as it would have, so that a test can tell where it crashed: in the plug-in, or in Ardour. */

#define _GNU_SOURCE
#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

static void writeText (const char* text)
{
    const ssize_t ignored = write (STDERR_FILENO, text, strlen (text));
    (void) ignored;
}

static void report (int signalNumber)
{
    void* frames[64];
    const int count = backtrace (frames, 64);
    char line[] = "vyx\tcrash\t00\n";
    line[10] = (char) ('0' + signalNumber / 10 % 10);
    line[11] = (char) ('0' + signalNumber % 10);
    writeText (line);
    backtrace_symbols_fd (frames, count, STDERR_FILENO);
    writeText ("vyx\tcrash-end\n");

    /* The handler was reset on entry: the signal now ends the process the usual way. */
    raise (signalNumber);
}

__attribute__ ((constructor)) static void install (void)
{
    /* The first backtrace loads the unwinder, which must not happen inside the handler. */
    void* frame[1];
    backtrace (frame, 1);

    struct sigaction action;
    memset (&action, 0, sizeof (action));
    action.sa_handler = report;
    action.sa_flags = (int) SA_RESETHAND;
    sigemptyset (&action.sa_mask);

    const int fatal[] = { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL };

    for (size_t i = 0; i < sizeof (fatal) / sizeof (fatal[0]); ++i)
        sigaction (fatal[i], &action, NULL);
}
