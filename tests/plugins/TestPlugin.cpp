// One test plug-in, built into many libraries: compile definitions choose its tag, ID, the
// answer of DLL_PluginBusProcess, the beta flag, the initial disable state, and (through each
// library's .def file) which exports exist. It records every call into the shared block of
// TestPluginRecord.h. A message may carry a value "TestAction" of the form
// "<tag or *>:<verb>:<argument>[:<argument 2>]" that makes it act during the call:
//   post:<CMD>[:<Arg>]      posts a bus command to the host window
//   postpump:<CMD>[:<Arg>]  posts it and pumps this thread's messages before returning
//   threadlog:<count>       starts a thread that writes count log lines (stopped by BeforeClose)
//   crash:                  raises an access violation (the host's crash guard writes a dump)
//   msgbox:<caption>        shows a message box with that caption and waits for its answer
//   memblock:<type>         sends a message of that type naming a second block of its own, and
//                           records "MemBlockFreed" with type 1 when the host freed that block
//   closeerror:<text>       posts that text as the last error when the plug-in is closed
//   blockmsg:<message>     sends that window message (WM_QOR_LOGLINE, WM_QOR_SCHEMECHANGED)
//                           with a block of its own, records "BlockKept" with type 1 when the
//                           block is still there with its text unchanged after the call, and
//                           frees it (the sender keeps it)
//   lentmsg:<message>:<kind> sends that window message (WM_QOR_LOGLINE, WM_QOR_SCHEMECHANGED)
//                           with its text in a buffer of that kind (stack, static, heap, or
//                           sized: a global block just the text's size); the log line reads
//                           "Func.TestLent.Info.<kind> line", the scheme's font "Lent <kind>";
//                           records "LentKept" with type 1 when the buffer still holds the text
//   foreigntexts:           makes two texts no sender may lend and records "ForeignTexts" with
//                           their addresses: a page of 'x' up to memory that is not readable,
//                           and 20,000 'x' with the terminator only after them
//   holdblock:              makes a bus block and holds it; records "HeldBlock" with the
//                           block's number as its text
//   checkheld:              records "HeldBlockKept" with type 1 when the held block is still
//                           there with its text unchanged, then frees it
//   postbus:<type>:<count>  posts count messages of that type now (as closepost)
//   closepost:<type>:<count> posts count messages of that type (Type 4: log lines) when the
//                           plug-in is closed, each with its number as "TestSeq"
//   queuewait:<type>:<count> posts count such messages now, then stays in the call and takes
//                           only sent messages (the end another program asks for), so that
//                           the posts are still queued when the host's end begins
//   closehold:<event>       when the plug-in is closed, records "CloseHeld" and stays in the
//                           call (taking only sent messages) until that named event is set
// Built with TEST_PLUGIN_DIRECTORY it is also a contact search: a call event of the caller in
// its directory entry gets that contact as a result record (DirectoryLookup.h). Built with
// TEST_PLUGIN_TRACE_FILE it is a trace plug-in that a person can read afterwards: the text of
// every log message it is given goes, one line each, into the UTF-8 file "Trace.log" beside it.
#include "bus/BusBlockNumber.h"
#include "bus/BusBuilders.h"
#include "bus/BusMessage.h"
#include "bus/BusTypes.h"
#include "bus/LogLine.h"
#include "foundation/FileTools.h"
#include "foundation/Format.h"
#include "foundation/TextUtils.h"
#include "tests/plugins/TestPluginRecord.h"
#ifdef TEST_PLUGIN_DIRECTORY
#include "tests/plugins/DirectoryLookup.h"
#endif

#include <windows.h>

#include <cstring>
#include <cwchar>

#define TP_WIDE2(x) L##x
#define TP_WIDE(x) TP_WIDE2(x)
#define TP_STR2(x) #x
#define TP_STR(x) TP_WIDE(TP_STR2(x))

#ifndef TEST_PLUGIN_TAG
#define TEST_PLUGIN_TAG X
#endif
#ifndef TEST_PLUGIN_ID
#define TEST_PLUGIN_ID 0
#endif
#ifndef TEST_PLUGIN_ANSWER
#define TEST_PLUGIN_ANSWER 1
#endif
#ifndef TEST_PLUGIN_BETA
#define TEST_PLUGIN_BETA 0
#endif
#ifndef TEST_PLUGIN_DISABLED
#define TEST_PLUGIN_DISABLED 0
#endif

extern "C" const wchar_t* DLL_GetPluginName();

#ifdef TEST_PLUGIN_NEEDS_DEP
extern "C" __declspec(dllimport) int TestDepHelperValue();
#endif

namespace {

const wchar_t* const kTag = TP_STR(TEST_PLUGIN_TAG);
DWORD g_disabled = TEST_PLUGIN_DISABLED;

TestPluginRecord* g_record = nullptr;
HANDLE g_recordMap = nullptr;
HANDLE g_recordEvent = nullptr;

HANDLE g_thread = nullptr;
wchar_t g_closeError[256] = L"";
UINT g_closePostType = 0;
int g_closePostCount = 0;
HANDLE g_stop = nullptr;
LONG g_threadLines = 0;
HGLOBAL g_heldBlock = nullptr;
const wchar_t kHeldText[] = L"Func.TestBlock.Info.a block the plug-in holds";

// The block is still a block of its size holding that text.
bool BlockHolds(HGLOBAL block, const wchar_t* text)
{
    return block && GlobalSize(block) >= BusBlockBytes(0) && wcscmp(static_cast<const wchar_t*>(block), text) == 0;
}
wchar_t g_closeHold[128] = L"";

// A bus text as "Key=Value;" pairs (values undecoded), so that the head of the record holds
// the values rather than the XML header; any other text is copied as it is.
void CompactText(wchar_t* dst, size_t capacity, const wchar_t* text)
{
    dst[0] = L'\0';
    if (!text)
        return;
    static const wchar_t kOpen[] = L"<value keyword=\"";
    const wchar_t* p = wcsstr(text, kOpen);
    if (!p) {
        CopyText(dst, capacity, text);
        return;
    }
    while (p) {
        p += wcslen(kOpen);
        const wchar_t* keyEnd = wcsstr(p, L"\">");
        if (!keyEnd)
            break;
        const wchar_t* value = keyEnd + 2;
        const wchar_t* valueEnd = wcsstr(value, L"</value>");
        if (!valueEnd)
            break;
        size_t length = wcslen(dst);
        CopyTextN(dst + length, capacity - length, p, static_cast<size_t>(keyEnd - p));
        AppendText(dst, capacity, L"=");
        length = wcslen(dst);
        CopyTextN(dst + length, capacity - length, value, static_cast<size_t>(valueEnd - value));
        AppendText(dst, capacity, L";");
        p = wcsstr(valueEnd, kOpen);
    }
}

void Record(const wchar_t* function, DWORD type, const wchar_t* text = nullptr)
{
    if (!g_record) {
        wchar_t name[128] = L"";
        if (!GetEnvironmentVariableW(kTestRecordVariable, name, _countof(name)))
            return;
        g_recordMap = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
        if (!g_recordMap)
            return;
        g_record = static_cast<TestPluginRecord*>(MapViewOfFile(g_recordMap, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!g_record)
            return;
        g_recordEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, RecordEntryEventName(name).c_str());
    }
    LONG at = InterlockedIncrement(&g_record->count) - 1;
    if (at >= LONG(_countof(g_record->calls)))
        return;
    TestPluginCall& c = g_record->calls[at];
    c.pluginId = TEST_PLUGIN_ID;
    CopyText(c.tag, _countof(c.tag), kTag);
    c.type = type;
    c.thread = GetCurrentThreadId();
    CompactText(c.text, _countof(c.text), text);
    // The function's first character last: readers take the entry as whole once it is there
    // (WrittenEntry), so they never read a text still being written.
    wchar_t name[_countof(c.function)];
    CopyText(name, _countof(name), function);
    CopyText(c.function + 1, _countof(c.function) - 1, name[0] ? name + 1 : name);
    MemoryBarrier();
    *static_cast<volatile wchar_t*>(&c.function[0]) = name[0];
    if (g_recordEvent)
        SetEvent(g_recordEvent);
}

BOOL CALLBACK FindHost(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && GetWindowLongPtrW(window, GWLP_USERDATA) == HOST_WINDOW_MAGIC) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND HostWindow()
{
    if (!g_hWndParent || !IsWindow(g_hWndParent)) {
        HWND found = nullptr;
        EnumWindows(FindHost, reinterpret_cast<LPARAM>(&found));
        g_hWndParent = found;
    }
    return g_hWndParent;
}

DWORD WINAPI LogThread(void* param)
{
    LONG count = static_cast<LONG>(reinterpret_cast<INT_PTR>(param));
    for (LONG i = 0; i < count; ++i) {
        if (WaitForSingleObject(g_stop, 0) == WAIT_OBJECT_0)
            break;
        LogLine(0, L"Func.LogThread.Info.line %d", static_cast<int>(i));
        InterlockedIncrement(&g_threadLines);
    }
    // Stay until told to stop, so that unloading without BeforeClose would pull the code away.
    WaitForSingleObject(g_stop, INFINITE);
    return 0;
}

void StopThread()
{
    if (!g_thread)
        return;
    SetEvent(g_stop);
    WaitForSingleObject(g_thread, 10000);
    CloseHandle(g_thread);
    CloseHandle(g_stop);
    g_thread = nullptr;
    g_stop = nullptr;
}

// count messages of that type, each numbered by its TestSeq value; Type 4 as log lines.
void PostNumbered(UINT type, int count)
{
    for (int i = 0; i < count; ++i) {
        if (type == QOR_BUSMSG_LOG) {
            LogLine(0, L"Func.TestPost.Info.TestSeq=%d", i);
            continue;
        }
        wchar_t message[512];
        BusMsgBegin(message, _countof(message));
        BusMsgAppendUInt(message, _countof(message), L"Type", type);
        BusMsgAppendUInt(message, _countof(message), L"TestSeq", static_cast<UINT>(i));
        BusMsgEnd(message, _countof(message));
        SendBusMessage(HostWindow(), FALSE, type, message);
    }
}

// Stays in the plug-in's closing, as a plug-in that takes its time over it, until the test's
// event is set (bounded); what another thread or program sends meanwhile is handled.
void HoldClosing()
{
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, g_closeHold);
    Record(L"CloseHeld", release ? 1 : 0, g_closeHold);
    if (!release)
        return;
    ULONGLONG end = GetTickCount64() + 30000;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (MsgWaitForMultipleObjectsEx(1, &release, static_cast<DWORD>(end - now), QS_SENDMESSAGE, 0) ==
            WAIT_OBJECT_0)
            break;
    }
    CloseHandle(release);
}

void PumpHere()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Act(const wchar_t* text)
{
    wchar_t action[512];
    CopyText(action, _countof(action), GetValueByKeyword(text, L"TestAction"));
    wchar_t* parts[4] = {};
    int n = 0;
    for (wchar_t* p = action; n < 4;) {
        parts[n++] = p;
        wchar_t* colon = wcschr(p, L':');
        if (!colon)
            break;
        *colon = L'\0';
        p = colon + 1;
    }
    if (n < 2 || (wcscmp(parts[0], L"*") != 0 && wcscmp(parts[0], kTag) != 0))
        return;
    const wchar_t* verb = parts[1];
    const wchar_t* arg = n > 2 ? parts[2] : L"";
    const wchar_t* arg2 = n > 3 ? parts[3] : nullptr;
    if (wcscmp(verb, L"post") == 0 || wcscmp(verb, L"postpump") == 0) {
        SendBusCommand(HostWindow(), arg, arg2);
        Record(L"Posted", 0, arg);
        if (wcscmp(verb, L"postpump") == 0)
            PumpHere();
        Record(L"ActionDone", 0, arg);
    } else if (wcscmp(verb, L"msgbox") == 0) {
        Record(L"MessageBox", 0, arg);
        MessageBoxW(nullptr, L"A test plug-in asks.", arg, MB_OK | MB_ICONINFORMATION);
        Record(L"ActionDone", 0, arg);
    } else if (wcscmp(verb, L"memblock") == 0) {
        HGLOBAL second = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 64);
        UINT type = static_cast<UINT>(_wtoi(arg));
        wchar_t message[1024];
        BusMsgBegin(message, _countof(message));
        BusMsgAppendUInt(message, _countof(message), L"Type", type);
        wchar_t number[24];
        FormatBusBlockNumber(number, _countof(number), second);
        BusMsgAppendText(message, _countof(message), L"MemBlock", number);
        BusMsgEnd(message, _countof(message));
        // Sent: the host has handled the message when the call returns.
        SendBusMessage(HostWindow(), TRUE, type, message);
        Record(L"MemBlockFreed", GlobalSize(second) == 0 ? 1 : 0, arg);
    } else if (wcscmp(verb, L"closeerror") == 0) {
        HostWindow();
        CopyText(g_closeError, _countof(g_closeError), arg);
    } else if (wcscmp(verb, L"blockmsg") == 0) {
        UINT message = static_cast<UINT>(wcstoul(arg, nullptr, 0));
        // The text quotes a MemBlock value (a logged bus message would), which names a block
        // the plug-in still holds.
        HGLOBAL quoted = GlobalAlloc(GMEM_MOVEABLE, 16);
        wchar_t number[24];
        FormatBusBlockNumber(number, _countof(number), quoted);
        wchar_t line[256];
        FormatW(line, _countof(line), L"%s<value keyword=\"MemBlock\">%s</value>",
                message == WM_QOR_SCHEMECHANGED
                    ? L"<value keyword=\"SchemeIndex\">0</value><value keyword=\"UsedLanguage\">En</value>"
                    : L"Func.TestBlock.Info.a line of the plug-in's own: ",
                number);
        HGLOBAL block = AllocBusBlock(line, wcslen(line) + 1);
        // Sent: the host has handled the message when the call returns.
        SendMessageW(HostWindow(), message, 0, reinterpret_cast<LPARAM>(block));
        bool blockKept = BlockHolds(block, line);
        Record(L"BlockKept", blockKept ? 1 : 0, arg);
        // The sender's to free; one the host freed already is not freed twice here.
        if (blockKept)
            GlobalFree(block);
        bool kept = quoted && GlobalSize(quoted) != 0;
        Record(L"QuotedBlockKept", kept ? 1 : 0, arg);
        if (kept)
            GlobalFree(quoted);
    } else if (wcscmp(verb, L"lentmsg") == 0 && arg2) {
        UINT message = static_cast<UINT>(wcstoul(arg, nullptr, 0));
        wchar_t text[256];
        if (message == WM_QOR_SCHEMECHANGED)
            FormatW(text, _countof(text),
                    L"<value keyword=\"SchemeIndex\">3</value><value keyword=\"UsedFont\">Lent %s</value>"
                    L"<value keyword=\"UsedLanguage\">En</value>",
                    arg2);
        else
            FormatW(text, _countof(text), L"Func.TestLent.Info.%s line", arg2);
        const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        static wchar_t s_static[256];
        wchar_t onStack[256];
        wchar_t* buffer = nullptr;
        HGLOBAL sized = nullptr;
        if (wcscmp(arg2, L"stack") == 0) {
            buffer = onStack;
        } else if (wcscmp(arg2, L"static") == 0) {
            buffer = s_static;
        } else if (wcscmp(arg2, L"heap") == 0) {
            buffer = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
        } else if (wcscmp(arg2, L"sized") == 0) {
            sized = GlobalAlloc(GMEM_FIXED, bytes);
            buffer = static_cast<wchar_t*>(sized);
        }
        if (buffer) {
            memcpy(buffer, text, bytes);
            // Sent: the host has handled the message when the call returns.
            SendMessageW(HostWindow(), message, 0, reinterpret_cast<LPARAM>(buffer));
            Record(L"LentKept", memcmp(buffer, text, bytes) == 0 ? 1 : 0, arg2);
            if (sized)
                GlobalFree(sized);
            else if (buffer != onStack && buffer != s_static)
                HeapFree(GetProcessHeap(), 0, buffer);
        }
    } else if (wcscmp(verb, L"foreigntexts") == 0) {
        // One page committed of a reservation: the page after it is not readable.
        auto* page = static_cast<wchar_t*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS));
        if (page)
            page = static_cast<wchar_t*>(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE));
        if (page)
            wmemset(page, L'x', 4096 / sizeof(wchar_t));
        static wchar_t s_long[20001];
        wmemset(s_long, L'x', 20000);
        s_long[20000] = L'\0';
        wchar_t addresses[64];
        FormatW(addresses, _countof(addresses), L"%Iu %Iu", reinterpret_cast<UINT_PTR>(page),
                reinterpret_cast<UINT_PTR>(s_long));
        Record(L"ForeignTexts", page ? 1 : 0, addresses);
    } else if (wcscmp(verb, L"holdblock") == 0 && !g_heldBlock) {
        g_heldBlock = AllocBusBlock(kHeldText, wcslen(kHeldText));
        wchar_t number[24];
        FormatBusBlockNumber(number, _countof(number), g_heldBlock);
        Record(L"HeldBlock", 0, number);
    } else if (wcscmp(verb, L"checkheld") == 0 && g_heldBlock) {
        bool kept = BlockHolds(g_heldBlock, kHeldText);
        Record(L"HeldBlockKept", kept ? 1 : 0, arg);
        if (kept)
            GlobalFree(g_heldBlock);
        g_heldBlock = nullptr;
    } else if (wcscmp(verb, L"postbus") == 0) {
        PostNumbered(static_cast<UINT>(_wtoi(arg)), arg2 ? _wtoi(arg2) : 1);
    } else if (wcscmp(verb, L"closepost") == 0) {
        HostWindow();
        g_closePostType = static_cast<UINT>(_wtoi(arg));
        g_closePostCount = arg2 ? _wtoi(arg2) : 1;
    } else if (wcscmp(verb, L"closehold") == 0) {
        HostWindow();
        CopyText(g_closeHold, _countof(g_closeHold), arg);
    } else if (wcscmp(verb, L"queuewait") == 0) {
        PostNumbered(static_cast<UINT>(_wtoi(arg)), arg2 ? _wtoi(arg2) : 1);
        Record(L"Queued", 0, arg);
        // Sent messages only: the posts stay queued behind this call. The host's end, asked
        // for by a sent text, ends the process in here.
        ULONGLONG end = GetTickCount64() + 30000;
        for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_SENDMESSAGE, 0);
        }
        Record(L"ActionDone", 0, arg);
    } else if (wcscmp(verb, L"crash") == 0) {
        Record(L"Crash", 0, arg);
        *static_cast<volatile int*>(nullptr) = 1;
    } else if (wcscmp(verb, L"threadlog") == 0 && !g_thread) {
        HostWindow();
        g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_thread = CreateThread(nullptr, 0, LogThread, reinterpret_cast<void*>(static_cast<INT_PTR>(_wtoi(arg))), 0, nullptr);
    }
}

HINSTANCE g_instance = nullptr;

#ifdef TEST_PLUGIN_TRACE_FILE
// Opened for each line: a host that ends without closing its plug-ins still leaves every
// line written so far.
void WriteTraceLine(const wchar_t* text)
{
    static wchar_t path[MAX_PATH] = L"";
    if (!path[0]) {
        DWORD n = GetModuleFileNameW(g_instance, path, _countof(path));
        wchar_t* slash = n && n < _countof(path) ? wcsrchr(path, L'\\') : nullptr;
        if (!slash) {
            path[0] = L'\0';
            return;
        }
        CopyText(slash + 1, _countof(path) - static_cast<size_t>(slash + 1 - path), L"Trace.log");
    }
    wchar_t line[kLogLineCapacity + 2];
    CopyText(line, _countof(line), GetValueByKeyword(text, L"Text"));
    AppendText(line, _countof(line), L"\n");
    WriteUtf8File(path, line, FALSE, FALSE);
}
#endif

// The settings page: a modeless child dialog with a label and one edit field. Like real
// plug-in pages it ends with EndDialog on IDOK, which only hides a modeless dialog; the host
// has to destroy it.
constexpr int kPageTextId = 100;
constexpr int kPageEditId = 101;

#pragma pack(push, 4)
struct PageTemplate {
    DLGTEMPLATE dialog;
    WORD menu, windowClass, title;
    struct Item {
        DLGITEMTEMPLATE item;
        WORD classMarker, classAtom, text, extra;
    } label;
    WORD pad1;
    Item edit;
};
#pragma pack(pop)

const PageTemplate g_pageTemplate = {
    {WS_CHILD | DS_CONTROL, WS_EX_CONTROLPARENT, 2, 0, 0, 200, 100},
    0, 0, 0,
    {{WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 5, 5, 180, 10, kPageTextId}, 0xFFFF, 0x0082, 0, 0},
    0,
    {{WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 5, 20, 120, 12, kPageEditId}, 0xFFFF,
     0x0081, 0, 0},
};

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            Record(L"PageOk", LOWORD(wParam));
            EndDialog(page, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_HELP:
        Record(L"PageHelp", 0);
        return TRUE;
    case WM_DESTROY:
        Record(L"PageDestroyed", 0);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

extern "C" {

DWORD WINAPI DLL_PluginBusProcess(DWORD type, wchar_t* text)
{
    Record(L"BusProcess", type, text);
    if (text)
        Act(text);
#ifdef TEST_PLUGIN_DIRECTORY
    if (type == QOR_BUSMSG_CALLEVENT && text && AttachDirectoryEntry(text))
        Record(L"Found", type, text);
#endif
#ifdef TEST_PLUGIN_TRACE_FILE
    if (type == QOR_BUSMSG_LOG && text)
        WriteTraceLine(text);
#endif
    return TEST_PLUGIN_ANSWER;
}

DWORD DLL_GetPluginID()
{
    Record(L"GetPluginID", 0);
    return TEST_PLUGIN_ID;
}

void DLL_PluginAfterLoad()
{
    Record(L"AfterLoad", 0);
    HostWindow();
}

DWORD DLL_IsBetaVersion()
{
    Record(L"IsBeta", 0);
    return TEST_PLUGIN_BETA;
}

void DLL_PluginBeforeClose()
{
    Record(L"BeforeClose", 0);
    StopThread();
    if (g_closeError[0])
        SendBusLastError(HostWindow(), g_closeError);
    if (g_closePostCount > 0)
        PostNumbered(g_closePostType, g_closePostCount);
    if (g_closeHold[0])
        HoldClosing();
}

const wchar_t* DLL_GetPluginName()
{
    static wchar_t name[64];
    FormatW(name, _countof(name), L"Test plug-in %s", kTag);
    return name;
}

DWORD DLL_GetDisableState()
{
    Record(L"GetDisableState", g_disabled);
    return g_disabled;
}

DWORD DLL_IsUnicode()
{
    Record(L"IsUnicode", 0);
#ifdef TEST_PLUGIN_NEEDS_DEP
    return TestDepHelperValue() == 4711;
#else
    return 1;
#endif
}

DWORD DLL_CanDisable()
{
    Record(L"CanDisable", 0);
    return 1;
}

void WINAPI DLL_SetDisableState(DWORD disabled)
{
    Record(L"SetDisableState", disabled);
    g_disabled = disabled;
}

HWND WINAPI DLL_ShowConfig(HWND parent)
{
    Record(L"ShowConfig", 0);
    if (!parent)
        return nullptr;
    HWND page = CreateDialogIndirectParamW(g_instance, reinterpret_cast<const DLGTEMPLATE*>(&g_pageTemplate), parent,
                                           PageProc, 0);
    if (page)
        SetDlgItemTextW(page, kPageTextId, DLL_GetPluginName());
    return page;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        wchar_t module[64];
        FormatW(module, _countof(module), L"PLUGINTEST%s", kTag);
        SetLogModuleName(module);
        SetBusSenderName(module);
        Record(L"Attach", 0);
    } else if (reason == DLL_PROCESS_DETACH) {
        // A thread still running here means the host unloaded without BeforeClose.
        Record(L"Detach", g_thread ? 1 : 0);
        if (g_record)
            UnmapViewOfFile(g_record);
        if (g_recordMap)
            CloseHandle(g_recordMap);
        if (g_recordEvent)
            CloseHandle(g_recordEvent);
    }
    return TRUE;
}

}  // extern "C"
