// Reads the editor of a vyx-host.exe on the desktop from outside its process, through UI
// Automation, as a screen reader does: the plug-in's window (a child window the framework made in
// the host's window), the element UI Automation gives for it, and the tree under it in the
// control view (through the control view's walker, or where there is none through FindAll), one
// line per element:
//     element: CONTROL TYPE|NAME|value=TEXT|range=NUMBER|toggle=STATE
// (a field only where the element has that pattern). With --set-rate VALUE it then sets the Rate
// slider through its RangeValue pattern. A call that fails is named with its HRESULT: as a "note"
// where the probe goes on without it, as a "FAIL" where it cannot, and then it exits with 1.
//     uia_probe.exe [--set-rate VALUE]
#include <initguid.h>
#include <windows.h>

#include <ole2.h>
#include <uiautomation.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
    // Prints the failing call with its HRESULT and returns true, so a caller can test and bail out
    // in one condition. It goes by SUCCEEDED, so S_FALSE and other non-negative codes count as
    // success, and a pointer the call was to fill still needs its own null check.
    bool failed (HRESULT result, const char* call)
    {
        if (SUCCEEDED (result))
            return false;

        std::printf ("FAIL %s: HRESULT 0x%08lx\n", call, (unsigned long) result);
        return true;
    }

    /** A COM pointer that releases what it holds. */
    template<typename Interface>
    struct Held
    {
        // Owned: the destructor releases it. Ownership moves by swapping p between two Held
        // objects, as describe() and probeTheEditor() do; a copied Held would put the same pointer
        // into two destructors.
        Interface* p = nullptr;
        ~Held()
        {
            if (p != nullptr)
                p->Release();
        }
        // For a COM call's output parameter. Call it only while p is null: the callee overwrites
        // the pointer, and whatever was held would not be released.
        Interface** out()
        {
            return &p;
        }
        Interface* operator->() const
        {
            return p;
        }
    };

    // Copies the text as UTF-8 and leaves the BSTR with the caller, who still has to free it. A
    // null BSTR gives an empty string.
    std::string narrow (BSTR text)
    {
        if (text == nullptr)
            return {};

        // With -1 as the input length, the count includes the terminating null: "Rate" gives 5, so
        // the string is made 4 long. A failed conversion gives 0, and the string stays empty.
        const auto length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string result ((size_t) (length > 0 ? length - 1 : 0), '\0');
        // The terminator is converted too and lands on the string's own, at index size().
        WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
        return result;
    }

    // Turns the types named here into the first field of an element's line; any other type reads
    // "Other" rather than failing the probe.
    const char* controlTypeName (CONTROLTYPEID type)
    {
        switch (type)
        {
            case UIA_ButtonControlTypeId: return "Button";
            case UIA_ComboBoxControlTypeId: return "ComboBox";
            case UIA_SliderControlTypeId: return "Slider";
            case UIA_ProgressBarControlTypeId: return "ProgressBar";
            case UIA_TextControlTypeId: return "Text";
            case UIA_EditControlTypeId: return "Edit";
            case UIA_GroupControlTypeId: return "Group";
            case UIA_PaneControlTypeId: return "Pane";
            case UIA_WindowControlTypeId: return "Window";
            case UIA_CustomControlTypeId: return "Custom";
            default: return "Other";
        }
    }

    /** The child windows whose class is the framework's, of every visible top-level window: the
        plug-in's editor is one of them. */
    std::vector<HWND> findFrameworkWindows()
    {
        // Filled through the LPARAM that both enumerations hand to their callbacks, which are
        // captureless lambdas because the Win32 API takes plain function pointers.
        std::vector<HWND> found;

        EnumWindows ([] (HWND top, LPARAM data) -> BOOL
                     {
                         if (IsWindowVisible (top))
                             EnumChildWindows (top, [] (HWND child, LPARAM inner) -> BOOL
                                               {
                                                   wchar_t name[64] = {};
                                                   // A class name longer than 63 characters is cut,
                                                   // which does no harm as only the first five are
                                                   // compared.
                                                   GetClassNameW (child, name, 64);
                                                   if (std::wcsncmp (name, L"JUCE_", 5) == 0)
                                                       reinterpret_cast<std::vector<HWND>*> (inner)->push_back (child);
                                                   // TRUE keeps the enumeration going, so one match
                                                   // does not hide the others.
                                                   return TRUE; }, data);
                         return TRUE; },
                     (LPARAM) &found);

        return found;
    }

    /** The element's pattern, or nothing where it has none; a call that fails is noted once. */
    template<typename Pattern>
    bool getPattern (IUIAutomationElement* element, PATTERNID id, REFIID iid, const char* name, Held<Pattern>& pattern)
    {
        // An element without the pattern can still give a successful result with a null pointer,
        // so the HRESULT only decides whether a note is printed, and the return value looks at the
        // pointer alone.
        if (const auto result = element->GetCurrentPatternAs (id, iid, (void**) pattern.out()); FAILED (result))
        {
            // Lasts for the whole run, one list per Pattern type, so a call that fails on each
            // element of a large tree prints a single note.
            static std::vector<std::string> noted;
            if (std::find (noted.begin(), noted.end(), name) == noted.end())
            {
                noted.push_back (name);
                std::printf ("note: IUIAutomationElement::GetCurrentPatternAs (%s): HRESULT 0x%08lx\n", name, (unsigned long) result);
            }
        }

        return pattern.p != nullptr;
    }

    // Walks the element tree depth first and prints a line per element. The three plain pointers
    // are borrowed from Held objects in probeTheEditor(), which must outlive the probe; rate is
    // the one reference it owns.
    struct Probe
    {
        IUIAutomation* automation = nullptr;
        IUIAutomationTreeWalker* walker = nullptr; // none: the children through FindAll
        IUIAutomationCondition* everything = nullptr;
        // Cleared by a failed read and not set again: the walk goes on where it can, and the exit
        // code tells of the failure at the end.
        bool ok = true;
        // Kept from the walk so that the slider can be set afterwards without a second search. It
        // stays null if no matching slider was met.
        Held<IUIAutomationRangeValuePattern> rate;

        // Prints the element before its children, so the output reads as an outline. A failure
        // returns from this element only; the caller carries on with the next sibling.
        void describe (IUIAutomationElement* element, int depth)
        {
            BSTR name = nullptr;
            CONTROLTYPEID type = 0;

            if (failed (element->get_CurrentName (&name), "IUIAutomationElement::get_CurrentName") ||
                failed (element->get_CurrentControlType (&type), "IUIAutomationElement::get_CurrentControlType"))
            {
                ok = false;
                return;
            }

            const auto title = narrow (name);
            // The getter hands over the BSTR, and narrow() has made its copy by now.
            SysFreeString (name);
            std::string line = std::string (controlTypeName (type)) + "|" + title;

            Held<IUIAutomationValuePattern> value;
            if (getPattern (element, UIA_ValuePatternId, IID_IUIAutomationValuePattern, "Value", value))
            {
                BSTR text = nullptr;
                if (! failed (value->get_CurrentValue (&text), "IUIAutomationValuePattern::get_CurrentValue"))
                    line += "|value=" + narrow (text);
                else
                    ok = false;
                SysFreeString (text);
            }

            Held<IUIAutomationRangeValuePattern> range;
            if (getPattern (element, UIA_RangeValuePatternId, IID_IUIAutomationRangeValuePattern, "RangeValue", range))
            {
                double number = 0.0;
                char text[32];
                if (! failed (range->get_CurrentValue (&number), "IUIAutomationRangeValuePattern::get_CurrentValue"))
                {
                    // Two decimals at most and at least, so 2 prints as "2.00" and a test can
                    // compare the text.
                    std::snprintf (text, sizeof (text), "%.2f", number);
                    line += std::string ("|range=") + text;
                }
                else
                {
                    ok = false;
                }

                // The swap comes after the value is read, since range then holds what rate held
                // before: null the first time, or an earlier match, which is released when
                // describe() returns. With several matches the last one is kept.
                if (type == UIA_SliderControlTypeId && title == "Rate")
                    std::swap (rate.p, range.p);
            }

            Held<IUIAutomationTogglePattern> toggle;
            if (getPattern (element, UIA_TogglePatternId, IID_IUIAutomationTogglePattern, "Toggle", toggle))
            {
                // Printed as the enumeration's number: 0 for off, 1 for on, 2 for indeterminate.
                ToggleState state = ToggleState_Indeterminate;
                if (! failed (toggle->get_CurrentToggleState (&state), "IUIAutomationTogglePattern::get_CurrentToggleState"))
                    line += "|toggle=" + std::to_string ((int) state);
                else
                    ok = false;
            }

            // Where the patterns are not served, the same values as the patterns' properties.
            if (line.find ("|value=") == std::string::npos)
                line += readProperties (element);

            // The width applies to an empty string and so makes the indent: depth 2 gives four
            // spaces after "element: ".
            std::printf ("element: %*s%s\n", depth * 2, "", line.c_str());

            if (walker == nullptr)
            {
                // The walker is null for the whole walk or not at all, so every level below comes
                // through here as well.
                describeFoundChildren (element, depth);
                return;
            }

            Held<IUIAutomationElement> child;
            // Success with a null child means a leaf, and the loop below does not run.
            if (failed (walker->GetFirstChildElement (element, child.out()), "IUIAutomationTreeWalker::GetFirstChildElement"))
            {
                ok = false;
                return;
            }

            while (child.p != nullptr)
            {
                describe (child.p, depth + 1);

                // The next sibling is asked for from the current child, so that one has to be held
                // until the call is done. After the swap, next holds the old child and releases it
                // as the loop body ends: one sibling is kept per level, however many there are.
                Held<IUIAutomationElement> next;
                if (failed (walker->GetNextSiblingElement (child.p, next.out()), "IUIAutomationTreeWalker::GetNextSiblingElement"))
                {
                    ok = false;
                    return;
                }

                std::swap (child.p, next.p);
            }
        }

        // Returns the fields in the same "|field=text" form as describe() builds, or an empty
        // string if no property has a usable value.
        std::string readProperties (IUIAutomationElement* element)
        {
            std::string fields;
            const struct
            {
                PROPERTYID id;
                const char* field;
                const char* name;
            } properties[] {
                { UIA_ValueValuePropertyId, "value", "ValueValue" },
                { UIA_RangeValueValuePropertyId, "range", "RangeValueValue" },
                { UIA_ToggleToggleStatePropertyId, "toggle", "ToggleToggleState" },
            };

            for (const auto& p : properties)
            {
                VARIANT v;
                VariantInit (&v);

                // TRUE asks UI Automation not to substitute a default for a property the element
                // lacks. What comes back then has none of the three variant types tested below, so
                // no field is added.
                if (const auto result = element->GetCurrentPropertyValueEx (p.id, TRUE, &v); FAILED (result))
                {
                    static std::vector<std::string> noted;
                    if (std::find (noted.begin(), noted.end(), p.name) == noted.end())
                    {
                        noted.push_back (p.name);
                        std::printf ("note: IUIAutomationElement::GetCurrentPropertyValueEx (%s): HRESULT 0x%08lx\n", p.name, (unsigned long) result);
                    }
                    continue;
                }

                // Scratch space for the VT_R8 case, where the comma operator formats the number
                // first and then yields the buffer.
                char text[32];
                if (v.vt == VT_BSTR)
                    fields += std::string ("|") + p.field + "=" + narrow (v.bstrVal);
                else if (v.vt == VT_R8)
                    fields += std::string ("|") + p.field + "=" + (std::snprintf (text, sizeof (text), "%.2f", v.dblVal), text);
                else if (v.vt == VT_I4)
                    fields += std::string ("|") + p.field + "=" + std::to_string ((int) v.lVal);

                // Frees the BSTR or releases the object the variant holds, so the text has to be
                // copied into fields before this.
                VariantClear (&v);
            }

            return fields;
        }

        // Takes the walker's place: it fetches direct children only and leaves the deeper levels
        // to describe(), which calls back here.
        void describeFoundChildren (IUIAutomationElement* element, int depth)
        {
            Held<IUIAutomationElementArray> children;
            int count = 0;

            if (failed (element->FindAll (TreeScope_Children, everything, children.out()), "IUIAutomationElement::FindAll"))
            {
                ok = false;
                return;
            }

            // Where it finds nothing, Wine gives no array.
            if (children.p == nullptr)
                return;

            if (failed (children->get_Length (&count), "IUIAutomationElementArray::get_Length"))
            {
                ok = false;
                return;
            }

            for (int i = 0; i < count; ++i)
            {
                Held<IUIAutomationElement> child;

                if (failed (children->GetElement (i, child.out()), "IUIAutomationElementArray::GetElement"))
                {
                    ok = false;
                    return;
                }

                describe (child.p, depth + 1);
            }
        }
    };
}

// Runs the probe and returns the exit code. The Held objects are declared before the Probe that
// borrows from them, so they are destroyed after it.
static int probeTheEditor (bool setRate, double newRate)
{
    Held<IUIAutomation> automation;
    if (failed (CoCreateInstance (CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation, (void**) automation.out()),
                "CoCreateInstance (CLSID_CUIAutomation)"))
        return 1;

    // The editor's window: the framework's child window whose element is named after the plug-in,
    // else the first one found.
    std::vector<HWND> windows;
    // Waits for an editor that is still opening: up to 100 tries with 100 ms between them, about
    // 10 s, ending at the first try that finds a window.
    for (int i = 0; i < 100 && windows.empty(); ++i)
    {
        windows = findFrameworkWindows();
        if (windows.empty())
            Sleep (100);
    }

    if (windows.empty())
    {
        std::printf ("FAIL no window of the framework's inside a top-level window\n");
        return 1;
    }

    Held<IUIAutomationElement> root;
    HWND editor = nullptr;

    for (auto* window : windows)
    {
        Held<IUIAutomationElement> element;
        if (failed (automation->ElementFromHandle (window, element.out()), "IUIAutomation::ElementFromHandle"))
            return 1;

        // A name left null becomes an empty title, and the window can still serve as the fallback.
        BSTR name = nullptr;
        element->get_CurrentName (&name);
        const auto title = narrow (name);
        SysFreeString (name);
        std::printf ("window: %p, element \"%s\"\n", (void*) window, title.c_str());

        // The first window is taken whatever its title, and a later one with the right title
        // replaces it; of several with that title, the last is used. The swap puts the former root
        // into element, which releases it at the end of the pass.
        if (editor == nullptr || title == "VYX TREMOLO")
        {
            std::swap (root.p, element.p);
            editor = window;
        }
    }

    Held<IUIAutomationTreeWalker> walker;
    if (const auto result = automation->get_ControlViewWalker (walker.out()); FAILED (result))
    {
        std::printf ("note: IUIAutomation::get_ControlViewWalker: HRESULT 0x%08lx\n", (unsigned long) result);

        // The raw view also holds elements that the control view leaves out, so the tree printed
        // from it can be longer.
        if (const auto raw = automation->get_RawViewWalker (walker.out()); FAILED (raw))
            std::printf ("note: IUIAutomation::get_RawViewWalker: HRESULT 0x%08lx; children through FindAll\n", (unsigned long) raw);
    }

    // Made only when there is no walker, the one case in which the probe reads it.
    Held<IUIAutomationCondition> everything;
    if (walker.p == nullptr && failed (automation->CreateTrueCondition (everything.out()), "IUIAutomation::CreateTrueCondition"))
        return 1;

    Probe probe;
    probe.automation = automation.p;
    probe.walker = walker.p;
    probe.everything = everything.p;
    probe.describe (root.p, 0);

    // The walk has to come first, as it is what finds the slider. The lines already printed
    // therefore show the value before the change.
    if (setRate)
    {
        if (probe.rate.p == nullptr)
        {
            std::printf ("FAIL no Rate slider with a RangeValue pattern\n");
            return 1;
        }

        if (failed (probe.rate->SetValue (newRate), "IUIAutomationRangeValuePattern::SetValue"))
            return 1;

        std::printf ("set: Rate %.2f\n", newRate);
    }

    // A read that failed during the walk gives 1 even if the slider was set.
    return probe.ok ? 0 : 1;
}

int main (int argc, char** argv)
{
    // Unbuffered: what was read stays on record if a call never returns.
    std::setvbuf (stdout, nullptr, _IONBF, 0);

    // Any other arguments leave this false, and the probe only reads. The count is tested first,
    // so argv[1] and argv[2] exist wherever they are used.
    const bool setRate = argc == 3 && std::string (argv[1]) == "--set-rate";

    if (failed (CoInitializeEx (nullptr, COINIT_MULTITHREADED), "CoInitializeEx"))
        return 1;

    // Every COM object is released before COM is shut down.
    const auto result = probeTheEditor (setRate, setRate ? std::atof (argv[2]) : 0.0);
    CoUninitialize();
    return result;
}
