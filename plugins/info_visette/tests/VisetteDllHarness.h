// The real PluginInfoVisette.DLL as the host drives it: its exports bound by their plain
// names, its settings in the registry store of the test program, its calls as the telephony
// plug-in sends them, and its popup found as a window of this process.
#pragma once

#include "bus/BusMessage.h"
#include "bus/BusTypes.h"
#include "bus/PluginContract.h"
#include "foundation/Format.h"
#include "foundation/TextUtils.h"
#include "plugin_support/CallStruct.h"
#include "tests/hosts/RecordingWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace visette_test {

using testing_support::DistFolder;
using testing_support::PumpFor;
using testing_support::RecordingWindow;

// The store is the registry while the program's key exists; the program is the test.
inline std::wstring ProgramKey()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return L"SOFTWARE\\Orvix\\" + name.substr(0, name.find_last_of(L'.'));
}

inline std::wstring GeneralKey(const wchar_t* module = L"PluginInfoVisette")
{
    return ProgramKey() + L"\\" + module + L"\\General";
}

inline void WriteSettings(const std::map<std::wstring, std::wstring>& values,
                          const wchar_t* module = L"PluginInfoVisette")
{
    RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, GeneralKey(module).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (const auto& v : values)
        RegSetValueExW(key, v.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second.c_str()),
                       static_cast<DWORD>((v.second.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

inline std::wstring ReadSetting(const wchar_t* name, const wchar_t* module = L"PluginInfoVisette")
{
    wchar_t text[64] = L"";
    DWORD bytes = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, GeneralKey(module).c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

struct Plugin {
    HMODULE module = nullptr;
    PFN_DLL_PluginBusProcess busProcess = nullptr;
    PFN_DLL_GetPluginID getId = nullptr;
    PFN_DLL_PluginAfterLoad afterLoad = nullptr;
    PFN_DLL_PluginBeforeClose beforeClose = nullptr;
    PFN_DLL_GetPluginName getName = nullptr;
    PFN_DLL_GetDisableState getDisable = nullptr;
    PFN_DLL_IsUnicode isUnicode = nullptr;
    PFN_DLL_CanDisable canDisable = nullptr;
    PFN_DLL_SetDisableState setDisable = nullptr;
    PFN_DLL_ShowConfig showConfig = nullptr;
    int* ignore = nullptr;

    explicit Plugin(const std::wstring& path)
    {
        module = LoadLibraryW(path.c_str());
        if (!module)
            return;
        busProcess = reinterpret_cast<PFN_DLL_PluginBusProcess>(GetProcAddress(module, "DLL_PluginBusProcess"));
        getId = reinterpret_cast<PFN_DLL_GetPluginID>(GetProcAddress(module, "DLL_GetPluginID"));
        afterLoad = reinterpret_cast<PFN_DLL_PluginAfterLoad>(GetProcAddress(module, "DLL_PluginAfterLoad"));
        beforeClose = reinterpret_cast<PFN_DLL_PluginBeforeClose>(GetProcAddress(module, "DLL_PluginBeforeClose"));
        getName = reinterpret_cast<PFN_DLL_GetPluginName>(GetProcAddress(module, "DLL_GetPluginName"));
        getDisable = reinterpret_cast<PFN_DLL_GetDisableState>(GetProcAddress(module, "DLL_GetDisableState"));
        isUnicode = reinterpret_cast<PFN_DLL_IsUnicode>(GetProcAddress(module, "DLL_IsUnicode"));
        canDisable = reinterpret_cast<PFN_DLL_CanDisable>(GetProcAddress(module, "DLL_CanDisable"));
        setDisable = reinterpret_cast<PFN_DLL_SetDisableState>(GetProcAddress(module, "DLL_SetDisableState"));
        showConfig = reinterpret_cast<PFN_DLL_ShowConfig>(GetProcAddress(module, "DLL_ShowConfig"));
        ignore = reinterpret_cast<int*>(GetProcAddress(module, "g_bIgnoreModule"));
    }
    ~Plugin()
    {
        if (module) {
            if (beforeClose)
                beforeClose();
            FreeLibrary(module);
        }
    }
    DWORD Bus(DWORD type, const std::wstring& body = L"")
    {
        wchar_t text[kBusMsgCapacity];
        BusMsgBegin(text, _countof(text));
        BusMsgAppendUInt(text, _countof(text), L"Type", type);
        if (!body.empty())
            AppendText(text, _countof(text), body.c_str());
        BusMsgEnd(text, _countof(text));
        return busProcess(type, text);
    }
};

inline std::wstring DistPlugin()
{
    return DistFolder() + L"PluginInfo\\PluginInfoVisette.DLL";
}

inline std::wstring Value(const wchar_t* keyword, const std::wstring& value)
{
    return std::wstring(L" <value keyword=\"") + keyword + L"\">" + value + L"</value>\r\n";
}

inline std::wstring CallEvent(const wchar_t* event, DWORD callId, const wchar_t* number, const wchar_t* identInfo)
{
    CQorCallStruct call;
    call.Type = QOR_BUSMSG_CALLEVENT;
    call.Inbound = 1;
    call.CallID = callId;
    CopyText(call.Event, _countof(call.Event), event);
    CopyText(call.PartnerNumber, _countof(call.PartnerNumber), number);
    call.SetUniqueCallID(callId, number);
    if (identInfo)
        call.SetResult(L"Outlook", 5, identInfo, L"", L"", L"");
    std::wstring xml(kCallXmlCapacity, L'\0');
    call.ToXml(&xml[0]);
    return xml.c_str();
}

inline HWND FindPopup()
{
    for (HWND w = FindWindowExW(nullptr, nullptr, L"QorHTMLPopup", nullptr); w;
         w = FindWindowExW(nullptr, w, L"QorHTMLPopup", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId())
            return w;
    }
    return nullptr;
}

// Pumps until the condition holds or the time is up.
template <typename F>
inline bool PumpUntil(F condition, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        PumpFor(20);
    }
    return true;
}

inline bool Logged(RecordingWindow& host, const wchar_t* text)
{
    for (const auto& m : host.OfType(QOR_BUSMSG_LOG))
        if (m.text.find(text) != std::wstring::npos)
            return true;
    return false;
}

inline int Count(RecordingWindow& host, const wchar_t* text)
{
    int n = 0;
    for (const auto& m : host.OfType(QOR_BUSMSG_LOG))
        n += m.text.find(text) != std::wstring::npos;
    return n;
}

}  // namespace visette_test
