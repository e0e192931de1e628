// Holds a file open as a program that records into it does (no sharing: nobody else may open it),
// until a second file appears, or 30 s have passed.
//   hold_file.exe FILE RELEASE_FILE
// Prints "held" once it holds FILE.
#include <windows.h>

#include <cstdio>

int wmain (int argc, wchar_t** argv)
{
    if (argc != 3)
    {
        std::fputs ("usage: hold_file.exe FILE RELEASE_FILE\n", stderr);
        return 2;
    }

    const auto file = CreateFileW (argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (file == INVALID_HANDLE_VALUE)
    {
        std::fprintf (stderr, "cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }

    std::puts ("held");
    std::fflush (stdout);

    for (int i = 0; i < 300 && GetFileAttributesW (argv[2]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep (100);

    CloseHandle (file);
    return 0;
}
