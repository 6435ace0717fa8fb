#include "plugins/telephony_orkane/Settings.h"

#include <cwchar>

#include "bus/BusTypes.h"
#include "bus/CommonBusTypes.h"
#include "bus/LogLine.h"
#include "foundation/Format.h"
#include "foundation/RegTool.h"
#include "plugin_support/EditIO.h"
#include "plugins/telephony_orkane/CallRecords.h"
#include "plugins/telephony_orkane/InnovaphoneVars.h"
#include "plugins/telephony_orkane/Lifecycle.h"
#include "plugins/telephony_orkane/ModuleObjects.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "plugins/telephony_orkane/SettingsPage.h"
#include "plugins/telephony_orkane/StoredSession.h"
#include "plugins/telephony_orkane/TelephonyResource.h"

const wchar_t kTelephonyModuleId[] = L"PLUGINTELEPHONYORKANE";

namespace {

const wchar_t kGeneral[] = L"General";
const wchar_t kMyAppsKey[] = L"SOFTWARE\\innovaphone\\myApps";
// The device as the settings store held it when it was last read or written: a device chosen
// since (the tray menu) is this run's own, one stored differently since is another program's.
wchar_t g_szStoredDevice[128];
// Statically initialised: a receive thread may save before any constructor of this module ran.
SRWLOCK g_settingsStoreLock = SRWLOCK_INIT;

void ReadText(const wchar_t* section, const wchar_t* key, wchar_t* field, size_t size)
{
    CopyText(field, size, g_RegIniAccess.ReadStringDefault(section, key, L""));
}

void ReadMyApps(HKEY root, const wchar_t* name, wchar_t* field, DWORD size)
{
    CRegTool key;
    if (key.OpenExistingKey(root, kMyAppsKey) != ERROR_SUCCESS)
        return;
    key.ReadString(name, field, size, L"");
}

void SaveIgnoreModule()
{
    BOOL written;
    {
        CSettingsStoreLock store;
        written = g_RegIniAccess.WriteInt(kGeneral, L"IgnoreModule", g_bIgnoreModule);
    }
    if (written)
        LogLine(2, L"Func.DoSaveSettings.Info.Write Settings OK!0");
    else
        LogLine(0, L"Func.DoSaveSettings.Error.Write Settings ERROR!0");
}

// The index and text of the device box's selected item; -1 when the box selects none.
LRESULT SelectedBoxItem(HWND page, wchar_t* text, size_t capacity)
{
    text[0] = L'\0';
    HWND box = GetDlgItem(page, IDC_COMBO_DEVICE);
    LRESULT selection = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (selection == CB_ERR || selection < 0)
        return -1;
    LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, (WPARAM)selection, 0);
    if (length == CB_ERR || length < 0 || (size_t)length >= capacity)
        return -1;
    if (SendMessageW(box, CB_GETLBTEXT, (WPARAM)selection, reinterpret_cast<LPARAM>(text)) == CB_ERR)
        return -1;
    return selection;
}

}  // namespace

CSettingsStoreLock::CSettingsStoreLock()
{
    AcquireSRWLockExclusive(&g_settingsStoreLock);
}

CSettingsStoreLock::~CSettingsStoreLock()
{
    ReleaseSRWLockExclusive(&g_settingsStoreLock);
}

namespace {

// keepOwn: what this run chose since the store was last read or written (the device, the PBX
// session) stays, unless another program has stored something else meanwhile.
void ReadSettings(bool keepOwn)
{
    // Read into copies first: a login thread or a receive thread may be using the fields, and
    // they read them under the dispatch lock, under which the copies go in at once.
    wchar_t url[260], device[128], user[128], country[16], area[16], intl[32], ntl[32], subs[32];
    {
        CSettingsStoreLock store;
        g_bIgnoreModule = _wtoi(g_RegIniAccess.ReadStringDefault(kGeneral, L"IgnoreModule", L"0"));
        ReadText(kGeneral, L"BaseURL", url, _countof(url));
        ReadText(kGeneral, L"SelectedDevice", device, _countof(device));
        ReadText(kGeneral, L"User", user, _countof(user));
        const wchar_t* section = InnovaphoneVarsUser.m_szSection;
        ReadText(section, L"PrefixCountry", country, _countof(country));
        ReadText(section, L"PrefixArea", area, _countof(area));
        ReadText(section, L"PrefixInt", intl, _countof(intl));
        ReadText(section, L"PrefixNat", ntl, _countof(ntl));
        ReadText(section, L"PrefixSubs", subs, _countof(subs));
    }

    // The myApps client's own settings give the defaults.
    if (!url[0])
        ReadMyApps(HKEY_LOCAL_MACHINE, L"server", url, _countof(url));
    if (!user[0])
        ReadMyApps(HKEY_CURRENT_USER, L"currentUser", user, _countof(user));
    if (url[0] && !wcsstr(url, L"://")) {
        wchar_t bare[260];
        CopyText(bare, _countof(bare), url);
        FormatW(url, _countof(url), L"http://%s", bare);
    }
    EnterCriticalSection(&g_csDispatch);
    bool sameUser = !wcscmp(InnovaphoneVarsUser.m_szUser, user);
    CopyText(g_szBaseURL, 260, url);
    if (!keepOwn || wcscmp(device, g_szStoredDevice))
        CopyText(g_szSelectedDevice, _countof(g_szSelectedDevice), device);
    CopyText(g_szStoredDevice, _countof(g_szStoredDevice), device);
    CopyText(InnovaphoneVarsUser.m_szUser, _countof(InnovaphoneVarsUser.m_szUser), user);
    CopyText(InnovaphoneVarsUser.m_szPrefixCountry, 16, country);
    CopyText(InnovaphoneVarsUser.m_szPrefixArea, 16, area);
    CopyText(InnovaphoneVarsUser.m_szPrefixInt, 32, intl);
    CopyText(InnovaphoneVarsUser.m_szPrefixNat, 32, ntl);
    CopyText(InnovaphoneVarsUser.m_szPrefixSubs, 32, subs);
    LeaveCriticalSection(&g_csDispatch);
    if (keepOwn && sameUser)
        ReadChangedLoginCredentials();
    else
        ReadLoginCredentials();
}

}  // namespace

void DoReadSettings()
{
    ReadSettings(false);
}

void DoReadChangedSettings()
{
    ReadSettings(true);
}

void DoSaveSettings()
{
    SaveIgnoreModule();
    // Copies taken under the dispatch lock (a receive thread may replace the device meanwhile),
    // written under the store's lock alone, logged once both are let go.
    struct Text {
        const wchar_t* key;
        wchar_t value[260];
        BOOL written;
    } texts[] = {{L"BaseURL", L"", FALSE}, {L"SelectedDevice", L"", FALSE}, {L"User", L"", FALSE}};
    EnterCriticalSection(&g_csDispatch);
    CopyText(texts[0].value, _countof(texts[0].value), g_szBaseURL);
    CopyText(texts[1].value, _countof(texts[1].value), g_szSelectedDevice);
    CopyText(texts[2].value, _countof(texts[2].value), InnovaphoneVarsUser.m_szUser);
    LeaveCriticalSection(&g_csDispatch);
    {
        CSettingsStoreLock store;
        // The value is never a format: a "%" in a URL or name must be stored as it stands.
        for (Text& t : texts)
            t.written = g_RegIniAccess.WriteFormatted(kGeneral, t.key, L"%s", t.value);
    }
    for (const Text& t : texts) {
        if (t.written)
            LogLine(2, L"Func.DoSaveSettings.Info.Write Settings OK! (%s)", t.key);
        else
            LogLine(0, L"Func.DoSaveSettings.Error.Write Settings ERROR! (%s)", t.key);
    }
    if (texts[1].written) {
        EnterCriticalSection(&g_csDispatch);
        CopyText(g_szStoredDevice, _countof(g_szStoredDevice), texts[1].value);
        LeaveCriticalSection(&g_csDispatch);
    }
    SaveLoginCredentials();
}

void SaveSelectedDevice(const wchar_t* device)
{
    wchar_t value[128];
    CopyText(value, _countof(value), device);
    BOOL written;
    {
        CSettingsStoreLock store;
        written = g_RegIniAccess.WriteFormatted(kGeneral, L"SelectedDevice", L"%s", value);
    }
    if (written) {
        LogLine(2, L"Func.DoSaveSettings.Info.Write Settings OK! (%s)", L"SelectedDevice");
        EnterCriticalSection(&g_csDispatch);
        CopyText(g_szStoredDevice, _countof(g_szStoredDevice), value);
        LeaveCriticalSection(&g_csDispatch);
    } else {
        LogLine(0, L"Func.DoSaveSettings.Error.Write Settings ERROR! (%s)", L"SelectedDevice");
    }
}

void HandleCommonBusMessage(UINT type, const wchar_t* text)
{
    if (type == QOR_BUSMSG_APPLYALL)
        SaveIgnoreModule();
    else
        HandleSchemeBusTypes(type, text);
}

void HandleCommonBusMessageFull(UINT type, const wchar_t* text)
{
    if (type == QOR_BUSMSG_APPLYALL)
        SaveIgnoreModule();
    else
        HandleCommonBusTypes(type, text);
}

void DoApplySettings(UINT type)
{
    LogLine(1, L"Event.QOR_BUSMSG_APPLY.Begin");
    HWND page = g_hWndPage;
    LogLine(1, L"Event.QOR_BUSMSG_APPLY.Var.g_hWndPage 0x%08X", (unsigned)(UINT_PTR)page);
    if (page && IsWindow(page)) {
        g_bControlsReady = 0;
        wchar_t url[260], user[128], password[128], oldUser[128];
        bool loginChanged = false;
        CEditIO edit(page, IDC_EDIT_URL);
        edit.GetText(url, _countof(url));
        edit.Attach(page, IDC_EDIT_USER);
        edit.GetText(user, _countof(user));
        edit.Attach(page, IDC_EDIT_PASSWORD);
        edit.GetText(password, _countof(password));
        // The login and receive threads read these under the dispatch lock.
        EnterCriticalSection(&g_csDispatch);
        CopyText(oldUser, _countof(oldUser), InnovaphoneVarsUser.m_szUser);
        bool otherUser = CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, oldUser, -1, user, -1) != CSTR_EQUAL;
        const bool urlChanged = wcscmp(g_szBaseURL, url) != 0;
        loginChanged = otherUser || urlChanged || wcscmp(InnovaphoneVarsUser.m_szPassword, password);
        CopyText(g_szBaseURL, 260, url);
        CopyText(InnovaphoneVarsUser.m_szUser, _countof(InnovaphoneVarsUser.m_szUser), user);
        CopyText(InnovaphoneVarsUser.m_szPassword, _countof(InnovaphoneVarsUser.m_szPassword), password);
        // The stored session belongs to the login it came from: it goes with another PBX, user
        // or password, and stays with any other apply (the next reconnect uses it, and a
        // two-factor user is not asked again). The section name stays, as it names where the
        // prefixes are kept.
        if (loginChanged) {
            InnovaphoneVarsUser.m_szExSession[0] = L'\0';
            InnovaphoneVarsUser.m_szSession[0] = L'\0';
            g_szSessionNonce[0] = L'\0';
        }
        LeaveCriticalSection(&g_csDispatch);
        SecureZeroMemory(password, sizeof password);
        // Another user: the old one's session and password would stay in the Credential
        // Manager for good.
        if (oldUser[0] && otherUser)
            ForgetStoredLogin(oldUser);
        wchar_t shown[128];
        const LRESULT selection = SelectedBoxItem(page, shown, _countof(shown));
        BOOL chosen = FALSE;
        // A box that offers no device (the list is empty while a connection is away or comes
        // back) is no choice: the stored device stays, and the list selects it again. The
        // box may still show the previous list (a new one is filled in by a posted refresh):
        // the device is the one the box shows, not the one now at its index.
        EnterCriticalSection(&g_csDispatch);
        if (selection >= 0) {
            const tag_rcc_device* device = nullptr;
            if ((size_t)selection < g_RccDevices.size() &&
                !wcscmp(g_RccDevices[selection].m_szHumanRedeableName, shown))
                device = &g_RccDevices[selection];
            for (size_t i = 0; !device && i < g_RccDevices.size(); ++i)
                if (!wcscmp(g_RccDevices[i].m_szHumanRedeableName, shown))
                    device = &g_RccDevices[i];
            if (device) {
                CopyText(g_szSelectedDevice, _countof(g_szSelectedDevice), device->m_szDeviceName);
                chosen = TRUE;
            }
        }
        // The stored device was the old login's: its list goes with it, and the new one's
        // first device is taken once it comes.
        if (!chosen && (otherUser || urlChanged))
            g_szSelectedDevice[0] = L'\0';
        LeaveCriticalSection(&g_csDispatch);
        if (chosen) {
            CheckDeviceMenuItems();
            BuildDeviceMenu();
        }
        DoEnableControls();
        DoSaveSettings();
        if (type == QOR_BUSMSG_APPLY && g_bSettingsChanged) {
            g_bSettingsChanged = 0;
            RestartPlugin();
        }
        g_bControlsReady = 1;
    }
    LogLine(1, L"Event.QOR_BUSMSG_APPLY.End");
}
