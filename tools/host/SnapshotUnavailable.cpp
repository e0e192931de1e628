#include "Snapshot.h"

namespace vyx::host
{
    // The editor's window is X11's (EditorWindow.cpp); the Windows build has none of its own yet.
    Expected<EditorView> takeSnapshot (const juce::File&, const juce::File&, double)
    {
        return Error::editor ("snapshot is not available in the Windows build of vyx-host");
    }
} // namespace vyx::host
