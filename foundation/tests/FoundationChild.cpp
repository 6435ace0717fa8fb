// A child process for the foundation tests. Modes:
//   window <marker hex> <ready event> <quit event>  a hidden top-level window with the marker
//                                                   in GWL_USERDATA, until the quit event
//   kill                                            ends through CKillProcess (exit code 0)
//   spawnel <a> <b> <c>                             exits with StartProcessViaHelper's result
//   mapping <marker hex>                            exits with 1 when it holds a handle of a
//                                                   mapping whose first field is the marker
//                                                   (inherited from its parent), else 0
//   attributes                                      many threads take the security attributes
//                                                   for the first time at once; exits with the
//                                                   number of broken ones they saw
#include "foundation/KillProcess.h"
#include "foundation/ProcessTools.h"
#include "foundation/SecurityTools.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

int RunWindow(wchar_t** argv)
{
    DWORD marker = wcstoul(argv[2], nullptr, 16);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!ready || !quit)
        return 2;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FoundationChildWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"child", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (!window)
        return 3;
    SetWindowLongW(window, GWLP_USERDATA, static_cast<LONG>(marker));
    SetEvent(ready);
    // Bounded, so a test that fails half-way leaves no process behind for long.
    DWORD until = GetTickCount() + 60000;
    while (GetTickCount() < until) {
        if (MsgWaitForMultipleObjects(1, &quit, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    DestroyWindow(window);
    return 0;
}

}  // namespace

namespace {

// Each thread waits at the gate, takes one of the attributes and checks them for a while: a
// descriptor that another first call is still building (or rebuilding) shows as missing or
// as an ACL of the wrong form.
struct AttributesRace {
    HANDLE gate = nullptr;
    std::atomic<int> broken{0};
};

struct AttributesKind {
    SECURITY_ATTRIBUTES* (*get)();
    DWORD aces;
};
const AttributesKind kAttributeKinds[] = {{GetNullDaclSecurityAttributes, 3},
                                          {GetUserSecurityAttributes, 3},
                                          {GetOwnPipeSecurityAttributes, 3},
                                          {GetEveryoneSecurityAttributes, 1}};

bool AttributesWhole(const SECURITY_ATTRIBUTES* sa, DWORD aces)
{
    if (!sa || sa->nLength != sizeof(SECURITY_ATTRIBUTES) || !sa->lpSecurityDescriptor)
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(sa->lpSecurityDescriptor, &present, &acl, &defaulted) || !present || !acl)
        return false;
    return IsValidAcl(acl) && acl->AceCount == aces;
}

DWORD WINAPI TakeAttributes(void* param)
{
    static std::atomic<unsigned> s_next{0};
    AttributesRace* race = static_cast<AttributesRace*>(param);
    const AttributesKind& kind = kAttributeKinds[s_next++ % _countof(kAttributeKinds)];
    WaitForSingleObject(race->gate, INFINITE);
    SECURITY_ATTRIBUTES* sa = kind.get();
    ULONGLONG until = GetTickCount64() + 100;
    while (GetTickCount64() < until) {
        if (!AttributesWhole(sa, kind.aces) || kind.get() != sa) {
            ++race->broken;
            break;
        }
    }
    return 0;
}

int RunAttributesRace()
{
    AttributesRace race;
    race.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 32; ++i)
        if (HANDLE thread = CreateThread(nullptr, 0, TakeAttributes, &race, 0, nullptr))
            threads.push_back(thread);
    Sleep(50);  // every thread at the gate
    SetEvent(race.gate);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 30000);
    for (HANDLE thread : threads)
        CloseHandle(thread);
    CloseHandle(race.gate);
    return race.broken;
}

// Tries every handle value a small process can have: an inherited mapping handle has the
// parent's value, and maps.
int FindInheritedMapping(DWORD marker)
{
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags))
            continue;
        void* view = MapViewOfFile(handle, FILE_MAP_READ, 0, 0, sizeof(DWORD));
        if (!view)
            continue;
        bool found = *static_cast<volatile DWORD*>(view) == marker;
        UnmapViewOfFile(view);
        if (found)
            return 1;
    }
    return 0;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return 1;
    if (wcscmp(argv[1], L"window") == 0 && argc >= 5)
        return RunWindow(argv);
    if (wcscmp(argv[1], L"kill") == 0) {
        {
            CKillProcess killer;
        }
        return 7;  // never reached
    }
    if (wcscmp(argv[1], L"mapping") == 0 && argc >= 3)
        return FindInheritedMapping(wcstoul(argv[2], nullptr, 16));
    if (wcscmp(argv[1], L"attributes") == 0)
        return RunAttributesRace();
    if (wcscmp(argv[1], L"spawnel") == 0 && argc >= 5)
        return static_cast<int>(StartProcessViaHelper(wcstoul(argv[2], nullptr, 10), wcstoul(argv[3], nullptr, 10),
                                                      wcstoul(argv[4], nullptr, 10)));
    return 1;
}
