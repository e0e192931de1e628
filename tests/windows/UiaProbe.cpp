// Reads the editor of a vyx-host.exe on the desktop from outside its process, through UI
// Automation, as a screen reader does: the plug-in's window (the host window's child that the
// framework made), the element UI Automation gives for it, and the tree under it in the control
// view, one line per element:
//     element: CONTROL TYPE|NAME|value=TEXT|range=NUMBER|toggle=STATE
// (a field only where the element has that pattern). With --set-rate VALUE it then sets the Rate
// slider through its RangeValue pattern. Every call that fails is named with its HRESULT, and the
// probe exits with 1.
//     uia_probe.exe [--set-rate VALUE]
#include <initguid.h>
#include <windows.h>
#include <ole2.h>
#include <uiautomation.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
    bool failed (HRESULT result, const char* call)
    {
        if (SUCCEEDED (result))
            return false;

        std::printf ("FAIL %s: HRESULT 0x%08lx\n", call, (unsigned long) result);
        return true;
    }

    /** A COM pointer that releases what it holds. */
    template <typename Interface>
    struct Held
    {
        Interface* p = nullptr;
        ~Held()
        {
            if (p != nullptr)
                p->Release();
        }
        Interface** out() { return &p; }
        Interface* operator->() const { return p; }
    };

    std::string narrow (BSTR text)
    {
        if (text == nullptr)
            return {};

        const auto length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string result ((size_t) (length > 0 ? length - 1 : 0), '\0');
        WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
        return result;
    }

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

    /** The first child window whose class is the framework's, of any visible top-level window. */
    HWND findEditorWindow()
    {
        struct Search
        {
            HWND found = nullptr;
        } search;

        EnumWindows ([] (HWND top, LPARAM data) -> BOOL
                     {
                         if (! IsWindowVisible (top))
                             return TRUE;

                         EnumChildWindows (top, [] (HWND child, LPARAM inner) -> BOOL
                                           {
                                               wchar_t name[64] = {};
                                               GetClassNameW (child, name, 64);
                                               if (std::wcsncmp (name, L"JUCE_", 5) != 0)
                                                   return TRUE;
                                               reinterpret_cast<Search*> (inner)->found = child;
                                               return FALSE; }, data);
                         return reinterpret_cast<Search*> (data)->found == nullptr; },
                     (LPARAM) &search);

        return search.found;
    }

    struct Probe
    {
        IUIAutomation* automation = nullptr;
        IUIAutomationTreeWalker* walker = nullptr; // none: the children through FindAll
        IUIAutomationCondition* everything = nullptr;
        bool ok = true;
        Held<IUIAutomationRangeValuePattern> rate;

        void describe (IUIAutomationElement* element, int depth)
        {
            BSTR name = nullptr;
            CONTROLTYPEID type = 0;

            if (failed (element->get_CurrentName (&name), "IUIAutomationElement::get_CurrentName")
                || failed (element->get_CurrentControlType (&type), "IUIAutomationElement::get_CurrentControlType"))
            {
                ok = false;
                return;
            }

            const auto title = narrow (name);
            SysFreeString (name);
            std::string line = std::string (controlTypeName (type)) + "|" + title;

            Held<IUIAutomationValuePattern> value;
            if (SUCCEEDED (element->GetCurrentPatternAs (UIA_ValuePatternId, IID_IUIAutomationValuePattern, (void**) value.out())) && value.p != nullptr)
            {
                BSTR text = nullptr;
                if (! failed (value->get_CurrentValue (&text), "IUIAutomationValuePattern::get_CurrentValue"))
                    line += "|value=" + narrow (text);
                else
                    ok = false;
                SysFreeString (text);
            }

            Held<IUIAutomationRangeValuePattern> range;
            if (SUCCEEDED (element->GetCurrentPatternAs (UIA_RangeValuePatternId, IID_IUIAutomationRangeValuePattern, (void**) range.out())) && range.p != nullptr)
            {
                double number = 0.0;
                char text[32];
                if (! failed (range->get_CurrentValue (&number), "IUIAutomationRangeValuePattern::get_CurrentValue"))
                {
                    std::snprintf (text, sizeof (text), "%.2f", number);
                    line += std::string ("|range=") + text;
                }
                else
                {
                    ok = false;
                }

                if (type == UIA_SliderControlTypeId && title == "Rate")
                    std::swap (rate.p, range.p);
            }

            Held<IUIAutomationTogglePattern> toggle;
            if (SUCCEEDED (element->GetCurrentPatternAs (UIA_TogglePatternId, IID_IUIAutomationTogglePattern, (void**) toggle.out())) && toggle.p != nullptr)
            {
                ToggleState state = ToggleState_Indeterminate;
                if (! failed (toggle->get_CurrentToggleState (&state), "IUIAutomationTogglePattern::get_CurrentToggleState"))
                    line += "|toggle=" + std::to_string ((int) state);
                else
                    ok = false;
            }

            std::printf ("element: %*s%s\n", depth * 2, "", line.c_str());

            if (walker != nullptr)
                std::printf ("call: IUIAutomationTreeWalker::GetFirstChildElement\n");

            if (walker == nullptr)
            {
                describeFoundChildren (element, depth);
                return;
            }

            Held<IUIAutomationElement> child;
            if (failed (walker->GetFirstChildElement (element, child.out()), "IUIAutomationTreeWalker::GetFirstChildElement"))
            {
                ok = false;
                return;
            }

            while (child.p != nullptr)
            {
                describe (child.p, depth + 1);

                Held<IUIAutomationElement> next;
                if (failed (walker->GetNextSiblingElement (child.p, next.out()), "IUIAutomationTreeWalker::GetNextSiblingElement"))
                {
                    ok = false;
                    return;
                }

                std::swap (child.p, next.p);
            }
        }

        void describeFoundChildren (IUIAutomationElement* element, int depth)
        {
            Held<IUIAutomationElementArray> children;
            int count = 0;

            std::printf ("call: IUIAutomationElement::FindAll (TreeScope_Children)\n");

            if (failed (element->FindAll (TreeScope_Children, everything, children.out()), "IUIAutomationElement::FindAll"))
            {
                ok = false;
                return;
            }

            if (children.p == nullptr)
            {
                // Wine gives no array where it finds nothing: try all the descendants.
                std::printf ("note: IUIAutomationElement::FindAll (TreeScope_Children) found nothing\n");
                Held<IUIAutomationElementArray> descendants;
                if (! failed (element->FindAll (TreeScope_Descendants, everything, descendants.out()), "IUIAutomationElement::FindAll (TreeScope_Descendants)"))
                {
                    int found = 0;
                    if (descendants.p != nullptr)
                        descendants->get_Length (&found);
                    std::printf ("note: IUIAutomationElement::FindAll (TreeScope_Descendants) found %d\n", found);
                }
                ok = false;
                return;
            }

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

int main (int argc, char** argv)
{
    // Unbuffered: what was read stays on record if a call never returns.
    std::setvbuf (stdout, nullptr, _IONBF, 0);

    const bool setRate = argc == 3 && std::string (argv[1]) == "--set-rate";
    const double newRate = setRate ? std::atof (argv[2]) : 0.0;

    if (failed (CoInitializeEx (nullptr, COINIT_MULTITHREADED), "CoInitializeEx"))
        return 1;

    HWND editor = nullptr;
    for (int i = 0; i < 100 && editor == nullptr; ++i)
    {
        editor = findEditorWindow();
        if (editor == nullptr)
            Sleep (100);
    }

    if (editor == nullptr)
    {
        std::printf ("FAIL no window of the framework's inside a top-level window\n");
        return 1;
    }

    Held<IUIAutomation> automation;
    if (failed (CoCreateInstance (CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation, (void**) automation.out()),
                "CoCreateInstance (CLSID_CUIAutomation)"))
        return 1;

    Held<IUIAutomationElement> root;
    if (failed (automation->ElementFromHandle (editor, root.out()), "IUIAutomation::ElementFromHandle"))
        return 1;

    // A screen reader walks the control view; where UI Automation has no walker, the children come
    // through FindAll on each element, which gives the control view too.
    Held<IUIAutomationTreeWalker> walker;
    if (const auto result = automation->get_ControlViewWalker (walker.out()); FAILED (result))
    {
        std::printf ("note: IUIAutomation::get_ControlViewWalker: HRESULT 0x%08lx\n", (unsigned long) result);

        if (const auto raw = automation->get_RawViewWalker (walker.out()); FAILED (raw))
            std::printf ("note: IUIAutomation::get_RawViewWalker: HRESULT 0x%08lx; children through FindAll\n", (unsigned long) raw);
    }

    Held<IUIAutomationCondition> everything;
    if (walker.p == nullptr && failed (automation->CreateTrueCondition (everything.out()), "IUIAutomation::CreateTrueCondition"))
        return 1;

    // Whose element it is: the process that serves it, and the window.
    VARIANT process;
    VariantInit (&process);
    if (! failed (root->GetCurrentPropertyValue (UIA_ProcessIdPropertyId, &process), "IUIAutomationElement::GetCurrentPropertyValue (ProcessId)"))
        std::printf ("root: window %p of process %ld, served by process %ld\n", (void*) editor,
                     [&] { DWORD id = 0; GetWindowThreadProcessId (editor, &id); return (long) id; }(), process.vt == VT_I4 ? (long) process.lVal : -1L);
    VariantClear (&process);

    Probe probe;
    probe.automation = automation.p;
    probe.walker = walker.p;
    probe.everything = everything.p;
    probe.describe (root.p, 0);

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

    CoUninitialize();
    return probe.ok ? 0 : 1;
}
