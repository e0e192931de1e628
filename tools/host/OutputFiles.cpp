#include "OutputFiles.h"

#include <atomic>
#include <mutex>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <csignal>
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace vyx::host
{
    namespace
    {
        /** The temporary file being written, as the operating system spells it, for the signal
            handler to remove; null while there is none. */
#if JUCE_WINDOWS
        using NativePath = std::wstring;

        NativePath toNative (const juce::File& file)
        {
            return file.getFullPathName().toWideCharPointer();
        }
#else
        using NativePath = std::string;

        NativePath toNative (const juce::File& file)
        {
            return file.getFullPathName().toStdString();
        }
#endif

        std::atomic<const NativePath::value_type*> partialPath { nullptr };

        /** The exit code a stop request asked for; 0 while none came. */
        std::atomic<int> interruptedExitCode { 0 };

#if JUCE_WINDOWS
        /** The console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events run this on a
            thread of their own, while the file is still open for writing and so cannot be
            removed from here: it asks the writer to stop, which removes the file on its way out,
            and waits for the process to end. */
        BOOL WINAPI stopWriting (DWORD event)
        {
            if (partialPath.load() == nullptr)
                return FALSE; // nothing to remove: the default handler ends the process

            interruptedExitCode = event == CTRL_CLOSE_EVENT ? 129 : (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143);
            Sleep (10000);
            return FALSE;
        }

        void installStopHandlers()
        {
            SetConsoleCtrlHandler (stopWriting, TRUE);
        }
#else
        /** Removes the temporary file and ends the process by the same signal, so that the shell
            sees how it ended (exit status 128 + the signal's number). */
        extern "C" void removePartialFileAndStop (int signalNumber);

        extern "C" void removePartialFileAndStop (int signalNumber)
        {
            if (const auto* path = partialPath.exchange (nullptr))
                unlink (path);

            // SA_RESETHAND and SA_NODEFER: the default action, to end the process, takes this.
            raise (signalNumber);
        }

        void installStopHandlers()
        {
            for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
            {
                struct sigaction previous = {};
                sigaction (signalNumber, nullptr, &previous);

                // A signal the caller ignores (nohup, a background job's SIGINT) stays ignored.
                if (previous.sa_handler == SIG_IGN)
                    continue;

                struct sigaction action = {};
                action.sa_handler = removePartialFileAndStop;
                action.sa_flags = (int) (SA_RESETHAND | SA_NODEFER);
                sigemptyset (&action.sa_mask);
                sigaction (signalNumber, &action, nullptr);
            }
        }
#endif

        /** The operating system's own words for its last error, on one line. */
        juce::String describeLastError()
        {
#if JUCE_WINDOWS
            wchar_t text[512] {};
            FormatMessageW (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                            MAKELANGID (LANG_NEUTRAL, SUBLANG_DEFAULT), text, (DWORD) std::size (text), nullptr);
            return juce::String (text).trim().trimCharactersAtEnd (".");
#else
            return juce::String (strerror (errno));
#endif
        }

        bool isSameFile (const juce::File& a, const juce::File& b)
        {
#if JUCE_WINDOWS
            const auto identify = [] (const juce::File& file, BY_HANDLE_FILE_INFORMATION& info)
            {
                const auto handle = CreateFileW (toNative (file).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

                if (handle == INVALID_HANDLE_VALUE)
                    return false;

                const auto ok = GetFileInformationByHandle (handle, &info) != 0;
                CloseHandle (handle);
                return ok;
            };

            BY_HANDLE_FILE_INFORMATION first {}, second {};
            return identify (a, first) && identify (b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                   first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
#else
            struct stat first = {}, second = {};
            return stat (toNative (a).c_str(), &first) == 0 && stat (toNative (b).c_str(), &second) == 0 &&
                   first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
        }

        /** Whether the user may write an existing file, as cp judges it, without changing it. */
        Status checkMayWrite (const juce::File& file, const juce::String& cannotWrite)
        {
#if JUCE_WINDOWS
            if ((GetFileAttributesW (toNative (file).c_str()) & FILE_ATTRIBUTE_READONLY) != 0)
                return Error::io (cannotWrite + "Permission denied (the file is read-only)");

            const auto handle = CreateFileW (toNative (file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

            if (handle == INVALID_HANDLE_VALUE)
                return Error::io (cannotWrite + (GetLastError() == ERROR_ACCESS_DENIED ? juce::String ("Permission denied") : describeLastError()));

            CloseHandle (handle);
#else
            if (access (toNative (file).c_str(), W_OK) != 0)
                return Error::io (cannotWrite + describeLastError());

            // The new file is made beside it and renamed over it, which its folder must allow.
            if (access (toNative (file.getParentDirectory()).c_str(), W_OK | X_OK) != 0)
                return Error::io (cannotWrite + describeLastError() + " (in its folder, where the new file is made)");
#endif
            return Status::ok();
        }

        /** A temporary file beside the target, made for this process alone and removed unless it
            was put in place, also when a signal stops the process. */
        class PartialFile final
        {
        public:
            explicit PartialFile (const juce::File& t)
                : target (t)
            {
                static std::once_flag installed;
                std::call_once (installed, installStopHandlers);
            }

            ~PartialFile()
            {
                if (! created)
                    return;

                // Removed first: a signal in between finds no file to remove.
                file.deleteFile();
                partialPath = nullptr;
            }

            /** Makes the empty file under a name no other file has. */
            Status create()
            {
                for (int attempt = 0; attempt < 16; ++attempt)
                {
                    // Not named after the target, whose name need not be UTF-8.
                    const auto name = ".vyx-host-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".partial";
                    file = target.getSiblingFile (name);
                    nativePath = toNative (file);

                    // Named for the signal handler first: a signal once the file exists finds it.
                    partialPath = nativePath.c_str();

                    if (createExclusively())
                    {
                        created = true;
                        return Status::ok();
                    }

                    const auto problem = describeLastError();
                    partialPath = nullptr;

                    if (! file.exists())
                        return Error::io ("cannot write " + target.getFullPathName() + ": " + problem);
                }

                return Error::io ("cannot write " + target.getFullPathName() + ": no free name for a temporary file beside it");
            }

            const juce::File& getFile() const noexcept
            {
                return file;
            }

            /** Puts the finished file in place of the target, with the target's permissions. */
            Status commit()
            {
#if JUCE_WINDOWS
                const auto moved = MoveFileExW (nativePath.c_str(), toNative (target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
                struct stat replaced = {};

                if (stat (toNative (target).c_str(), &replaced) == 0)
                {
                    // As cp leaves a file it overwrites: its mode, and its owner where allowed.
                    chmod (nativePath.c_str(), replaced.st_mode & 07777);

                    if (chown (nativePath.c_str(), replaced.st_uid, replaced.st_gid) != 0)
                        chmod (nativePath.c_str(), replaced.st_mode & 0777);
                }

                // A signal after the rename finds no file at the old name, so the finished file
                // stays.
                const auto moved = rename (nativePath.c_str(), toNative (target).c_str()) == 0;
#endif
                if (! moved)
                    return Error::io ("cannot write " + target.getFullPathName() + ": could not move the finished file into place (" + describeLastError() + ")");

                partialPath = nullptr;
                created = false;
                return Status::ok();
            }

        private:
            bool createExclusively() const
            {
#if JUCE_WINDOWS
                const auto handle = CreateFileW (nativePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

                if (handle == INVALID_HANDLE_VALUE)
                    return false;

                CloseHandle (handle);
                return true;
#else
                const auto descriptor = open (nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

                if (descriptor < 0)
                    return false;

                close (descriptor);
                return true;
#endif
            }

            juce::File target, file;
            NativePath nativePath;
            bool created = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartialFile)
        };
    } // namespace

    juce::String getLastExtension (const juce::File& file)
    {
        // The framework's own search walks the name as UTF-8, and a byte such as 0xe9 (é in
        // Latin-1) makes it step over the two that follow it.
        const auto path = file.getFullPathName().toStdString();
        const auto dot = path.find_last_of ('.');
#if JUCE_WINDOWS
        const auto separator = path.find_last_of ("\\/");
#else
        const auto separator = path.find_last_of ('/');
#endif

        if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
            return {};

        return juce::String::fromUTF8 (path.c_str() + dot, (int) (path.size() - dot));
    }

    juce::File findWriteTarget (const juce::File& file)
    {
#if JUCE_WINDOWS
        return file;
#else
        auto target = file;

        // As many links as the system itself follows before it gives up (ELOOP).
        for (int hop = 0; hop < 40; ++hop)
        {
            char link[4096];
            const auto length = readlink (toNative (target).c_str(), link, sizeof (link));

            if (length <= 0 || (size_t) length >= sizeof (link))
                break;

            const auto linked = juce::String::fromUTF8 (link, (int) length);
            target = juce::File::isAbsolutePath (linked) ? juce::File (linked) : target.getSiblingFile (linked);
        }

        return target;
#endif
    }

    Status checkCanWrite (const juce::File& file, const juce::Array<juce::File>& inputs)
    {
        const auto cannotWrite = "cannot write " + file.getFullPathName() + ": ";
        const auto target = findWriteTarget (file);

        if (! target.getParentDirectory().isDirectory())
            return Error::io (cannotWrite + "its folder does not exist");

        if (target.isDirectory())
            return Error::io (cannotWrite + "it is a folder");

        // As cp, never through a link whose target is missing: the name may have been left to
        // point somewhere no longer meant.
        if (! target.exists() && file.isSymbolicLink())
            return Error::io (cannotWrite + "it is a link to " + target.getFullPathName() + ", which does not exist (not writing through a dangling link)");

        if (! target.exists())
            return Status::ok();

        for (const auto& input : inputs)
            if (input != juce::File() && isSameFile (target, input))
                return Error::io (cannotWrite + "it is the input " + input.getFullPathName() + " (name another file)");

        return checkMayWrite (target, cannotWrite);
    }

    Status replaceFile (const juce::File& file, const std::function<Status (const juce::File& temporary)>& write)
    {
        if (auto writable = checkCanWrite (file); writable.failed())
            return writable;

        PartialFile partial (findWriteTarget (file));

        if (auto created = partial.create(); created.failed())
            return created;

        if (auto written = write (partial.getFile()); written.failed())
            return written;

        if (auto stop = checkNotInterrupted(); stop.failed())
            return stop;

        return partial.commit();
    }

    Status checkNotInterrupted()
    {
        if (interruptedExitCode.load() != 0)
            return Error::interrupted ("interrupted; nothing was written");

        return Status::ok();
    }

    int getInterruptedExitCode()
    {
        return interruptedExitCode.load();
    }

    Status writePng (const juce::File& file, const juce::Image& image)
    {
        const auto write = [&] (const juce::File& temporary) -> Status
        {
            juce::FileOutputStream out (temporary);

            if (! out.openedOk())
                return Error::io ("cannot write " + file.getFullPathName() + ": " + out.getStatus().getErrorMessage().trim());

            const auto written = juce::PNGImageFormat().writeImageToStream (image, out);
            out.flush();

            if (! written || out.getStatus().failed())
                return Error::io ("cannot write " + file.getFullPathName() + ": write error");

            return Status::ok();
        };

        return replaceFile (file, write);
    }
} // namespace vyx::host
