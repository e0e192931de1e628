#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>
#include <variant>

namespace vyx::host
{
    /** What failed, in the terms the command line reports: each kind has its own exit code. */
    enum class ErrorKind
    {
        usage, // a bad argument, an unknown program or parameter, a value out of range
        plugin, // a missing path, no VST3 bundle, a plug-in that fails to load or refuses a request
        io, // an audio or image file that cannot be read or written, or whose format or channels are not handled
        editor, // an editor view that is missing or cannot be shown
        interrupted // a signal (or on Windows a console event) that asked the process to stop
    };

    /** Why an operation failed. */
    struct Error
    {
        ErrorKind kind;
        juce::String message;

        static Error usage (const juce::String& message)
        {
            return { ErrorKind::usage, message };
        }

        static Error plugin (const juce::String& message)
        {
            return { ErrorKind::plugin, message };
        }

        static Error io (const juce::String& message)
        {
            return { ErrorKind::io, message };
        }

        static Error editor (const juce::String& message)
        {
            return { ErrorKind::editor, message };
        }

        static Error interrupted (const juce::String& message)
        {
            return { ErrorKind::interrupted, message };
        }
    };

    /** The value of an operation that hands back nothing but success. */
    struct Done
    {
    };

    /** Either a value or the error that kept it from being made; every fallible function of the
        host library returns one (or a Status). Checked like a juce::Result:

            auto audio = readAudioFile (file);

            if (audio.failed())
                return audio.getError();
    */
    template<typename T>
    class [[nodiscard]] Expected final
    {
    public:
        Expected (T value)
            : state (std::in_place_index<0>, std::move (value))
        {
        }

        Expected (Error error)
            : state (std::in_place_index<1>, std::move (error))
        {
        }

        /** A success with no value, for Status. */
        template<typename U = T, std::enable_if_t<std::is_same_v<U, Done>, int> = 0>
        static Expected ok()
        {
            return Done {};
        }

        bool wasOk() const noexcept
        {
            return state.index() == 0;
        }

        bool failed() const noexcept
        {
            return ! wasOk();
        }

        explicit operator bool() const noexcept
        {
            return wasOk();
        }

        T& operator*() &
        {
            jassert (wasOk());
            return std::get<0> (state);
        }

        const T& operator*() const&
        {
            jassert (wasOk());
            return std::get<0> (state);
        }

        T* operator->()
        {
            return &**this;
        }

        const T* operator->() const
        {
            return &**this;
        }

        /** Moves the value out. */
        T take()
        {
            jassert (wasOk());
            return std::move (std::get<0> (state));
        }

        const Error& getError() const
        {
            jassert (failed());
            return std::get<1> (state);
        }

        /** The error's message, or an empty string after a success. */
        juce::String getErrorMessage() const
        {
            return failed() ? getError().message : juce::String();
        }

    private:
        std::variant<T, Error> state;
    };

    /** The outcome of an operation that makes no value: Status::ok() or an Error. */
    using Status = Expected<Done>;
} // namespace vyx::host
