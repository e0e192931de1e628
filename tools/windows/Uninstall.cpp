// uninstall.exe of the Windows installer: runs the NSIS uninstaller beside it (uninstaller.exe)
// in place and waits for it, so that whoever started uninstall.exe (start /wait, Settings > Apps,
// a script) sees the end and the exit code of the uninstall itself. Started directly, an NSIS
// uninstaller copies itself away, starts the copy and returns at once. Once the uninstaller has
// removed everything else (exit code 0), this removes the uninstaller, itself (moved out of the
// folder and deleted at the next restart, as a running program cannot be) and the folders;
// otherwise it leaves all as it is. Its arguments (/S) go to the uninstaller.

#include <windows.h>

#include <string>

namespace
{
    std::wstring folderOf (const std::wstring& path)
    {
        return path.substr (0, path.find_last_of (L'\\'));
    }

    std::wstring ownPath()
    {
        std::wstring path (32768, L'\0');
        path.resize (GetModuleFileNameW (nullptr, path.data(), (DWORD) path.size()));
        return path;
    }

    /** The uninstaller, run in its folder (_?= keeps it from copying itself away): its exit code. */
    DWORD runUninstaller (const std::wstring& folder, const wchar_t* arguments)
    {
        auto commandLine = L"\"" + folder + L"\\uninstaller.exe\" " + arguments + L" _?=" + folder;
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION process {};

        if (! CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return 1;

        WaitForSingleObject (process.hProcess, INFINITE);
        DWORD exitCode = 1;
        GetExitCodeProcess (process.hProcess, &exitCode);
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);
        return exitCode;
    }

    /** Moves this program out of its folder, to be deleted at the next restart. */
    void removeSelf (const std::wstring& self)
    {
        std::wstring temporary (MAX_PATH + 1, L'\0');
        temporary.resize (GetTempPathW ((DWORD) temporary.size(), temporary.data()));
        const auto parked = temporary + L"vyx-uninstall-" + std::to_wstring (GetCurrentProcessId()) + L".exe";

        if (MoveFileExW (self.c_str(), parked.c_str(), MOVEFILE_REPLACE_EXISTING))
            MoveFileExW (parked.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        else
            MoveFileExW (self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
} // namespace

int WINAPI wWinMain (HINSTANCE, HINSTANCE, wchar_t* arguments, int)
{
    const auto self = ownPath();
    const auto folder = folderOf (self);
    const auto exitCode = runUninstaller (folder, arguments);

    if (exitCode == 0)
    {
        // Out of the folder, which Windows keeps while it is a program's current folder.
        std::wstring temporary (MAX_PATH + 1, L'\0');
        temporary.resize (GetTempPathW ((DWORD) temporary.size(), temporary.data()));
        SetCurrentDirectoryW (temporary.c_str());

        DeleteFileW ((folder + L"\\uninstaller.exe").c_str());
        removeSelf (self);
        RemoveDirectoryW (folder.c_str());
        RemoveDirectoryW (folderOf (folder).c_str()); // the company's folder, if nothing else is in it
    }

    return (int) exitCode;
}
