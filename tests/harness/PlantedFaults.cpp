// Faults planted on purpose, each in a test that must fail: they show that the harness catches
// what it is there to catch. Run by CTest with WILL_FAIL, so that a test here that passes (the
// harness let its fault through) fails the suite.
//
//   planted_faults undefined-behaviour   a signed overflow, then "went on" and exit 0
//   planted_faults report                prints a sanitizer's report from a child process, exit 0

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "undefined-behaviour") == 0)
    {
        volatile int largest = INT_MAX;
        const int overflowed = largest + 1;
        std::printf ("went on after the overflow (%d)\n", overflowed);
        return 0;
    }

    if (argc == 2 && std::strcmp (argv[1], "report") == 0)
    {
        // Another program's report in the test's output, the program itself ending well.
        return std::system ("echo 'planted.cpp:1:1: runtime error: a report from another program' >&2") == 0 ? 0 : 2;
    }

    std::fprintf (stderr, "usage: planted_faults undefined-behaviour|report\n");
    return 2;
}
