#include "telephony_support/UrlSchemes.h"

#include "foundation/FolderTools.h"
#include "foundation/Format.h"
#include "foundation/PathTools.h"
#include "foundation/RegTool.h"
#include "foundation/SystemAccount.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t* const kSchemeKeys[] = {
    L"SOFTWARE\\Classes\\callto", L"SOFTWARE\\Classes\\tel", L"SOFTWARE\\Classes\\sugartel",
    L"SOFTWARE\\Classes\\corvall",
};

// The previous owners, kept for the life of the process so a later call can restore them.
// Only a scheme whose owner this process saved is restored: one that never registered has
// nothing to give back, and blanking the keys would take the scheme from its real owner.
bool g_saved[4];

// One registry value as it was before the registration: whether its key and the value itself
// existed, and the value's type and bytes whole (any length).
struct SavedValue {
    bool keyExisted = false;
    bool valueExisted = false;
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

// What the registration of one scheme found, so that its restore leaves the registry as it
// was: a value or key that was missing is deleted again, never left empty. An empty handler
// in the user's classes would hide a machine-wide one (a softphone installed for all users).
struct SavedScheme {
    bool shellExisted = false;
    bool openExisted = false;
    SavedValue urlProtocol;  // in the scheme's key, which it tells existed
    SavedValue icon;
    SavedValue command;
};
SavedScheme g_schemes[4];

// Deletes a key that holds neither sub-keys nor values: what this module created and nobody
// has filled since.
void DeleteKeyIfEmpty(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 1, values = 1;
    LONG queried = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                    nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (queried == ERROR_SUCCESS && subKeys == 0 && values == 0)
        RegDeleteKeyW(root, path.c_str());
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

SavedValue SaveValue(HKEY root, const std::wstring& path, const wchar_t* name)
{
    SavedValue saved;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return saved;
    saved.keyExisted = true;
    // A value that grows between the size query and the read is asked again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExW(key, name, nullptr, &saved.type, nullptr, &size) != ERROR_SUCCESS)
            break;
        saved.data.assign(size, 0);
        LONG read = RegQueryValueExW(key, name, nullptr, &saved.type, saved.data.empty() ? nullptr : saved.data.data(),
                                     &size);
        if (read == ERROR_SUCCESS) {
            saved.data.resize(size);
            saved.valueExisted = true;
            break;
        }
        if (read != ERROR_MORE_DATA)
            break;
    }
    RegCloseKey(key);
    return saved;
}

// Puts one value back as it was; a key that did not exist goes again when nothing else is in it.
void RestoreValue(HKEY root, const std::wstring& path, const wchar_t* name, const SavedValue& saved)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    if (saved.valueExisted)
        RegSetValueExW(key, name, 0, saved.type, saved.data.empty() ? nullptr : saved.data.data(),
                       static_cast<DWORD>(saved.data.size()));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
    if (!saved.keyExisted)
        DeleteKeyIfEmpty(root, path);
}

void SaveScheme(SavedScheme& saved, const std::wstring& scheme)
{
    saved.shellExisted = KeyExists(HKEY_CURRENT_USER, scheme + L"\\Shell");
    saved.openExisted = KeyExists(HKEY_CURRENT_USER, scheme + L"\\Shell\\Open");
    saved.urlProtocol = SaveValue(HKEY_CURRENT_USER, scheme, L"URL Protocol");
    saved.icon = SaveValue(HKEY_CURRENT_USER, scheme + L"\\DefaultIcon", nullptr);
    saved.command = SaveValue(HKEY_CURRENT_USER, scheme + L"\\Shell\\Open\\Command", nullptr);
}

void RestoreScheme(const SavedScheme& saved, const std::wstring& scheme)
{
    RestoreValue(HKEY_CURRENT_USER, scheme + L"\\Shell\\Open\\Command", nullptr, saved.command);
    if (!saved.openExisted)
        DeleteKeyIfEmpty(HKEY_CURRENT_USER, scheme + L"\\Shell\\Open");
    if (!saved.shellExisted)
        DeleteKeyIfEmpty(HKEY_CURRENT_USER, scheme + L"\\Shell");
    RestoreValue(HKEY_CURRENT_USER, scheme + L"\\DefaultIcon", nullptr, saved.icon);
    RestoreValue(HKEY_CURRENT_USER, scheme, L"URL Protocol", saved.urlProtocol);
}

void WriteDefaultValue(HKEY root, const wchar_t* path, const wchar_t* value, bool saveFirst, wchar_t* saved)
{
    CRegTool key;
    if (key.OpenKey(root, path) != ERROR_SUCCESS)
        return;  // a key that can neither be opened nor created is skipped
    if (saveFirst) {
        if (saved)
            key.ReadString(L"", saved, 260, nullptr);
        key.WriteString(L"", value);
    } else {
        key.WriteString(L"", saved ? saved : L"");
    }
    key.CloseKey();
}

void SetDisabledRegistrations(const wchar_t* path, DWORD value)
{
    CRegTool key;
    if (key.OpenKey(HKEY_CURRENT_USER, path) == ERROR_SUCCESS) {
        key.WriteDword(L"DisabledProtocolHandlerRegistrations", value);
        key.CloseKey();
    }
}

}  // namespace

void RegisterUrlProtocol(HKEY root, const wchar_t* schemeKey, const wchar_t* handlerPath, wchar_t* savedIcon,
                         wchar_t* savedCommand)
{
    if (!schemeKey)
        return;
    bool install = handlerPath && *handlerPath;
    wchar_t icon[600] = L"", command[600] = L"";
    if (install) {
        FormatW(icon, _countof(icon), L"%s,0", handlerPath);
        FormatW(command, _countof(command), L"\"%s\" -T %%1", handlerPath);
    }
    wchar_t path[512];
    FormatW(path, _countof(path), L"%s\\DefaultIcon", schemeKey);
    WriteDefaultValue(root, path, icon, install, savedIcon);
    FormatW(path, _countof(path), L"%s\\Shell\\Open\\Command", schemeKey);
    WriteDefaultValue(root, path, command, install, savedCommand);
    CRegTool key;
    if (key.OpenKey(root, schemeKey) == ERROR_SUCCESS) {
        key.WriteString(L"URL Protocol", L"");
        key.CloseKey();
    }
}

void DisableLyncProtocolHandlers(DWORD value)
{
    SetDisabledRegistrations(L"Software\\Microsoft\\Office\\15.0\\Lync", value);
}

void RegisterUrlProtocols(const wchar_t* handler)
{
    wchar_t path[512] = L"";
    if (handler && *handler) {
        if (wcschr(handler, L'\\'))
            CopyText(path, _countof(path), handler);
        else
            FormatW(path, _countof(path), L"%s%s", GetModuleFolder(), handler);
        if (!IsExistingFile(path))
            return;
    }
    DisableLyncProtocolHandlers(63);
    if (IsSystemAccount())
        return;  // the service's registry hive is not the user's
    for (size_t i = 0; i < _countof(kSchemeKeys); ++i) {
        if (path[0]) {
            // A second registration keeps the owner saved by the first, not our own values.
            if (!g_saved[i])
                SaveScheme(g_schemes[i], kSchemeKeys[i]);
            RegisterUrlProtocol(HKEY_CURRENT_USER, kSchemeKeys[i], path, nullptr, nullptr);
            g_saved[i] = true;
        } else if (g_saved[i]) {
            RestoreScheme(g_schemes[i], kSchemeKeys[i]);
            g_saved[i] = false;
        }
    }
    SetDisabledRegistrations(L"SOFTWARE\\Microsoft\\Communicator", 63);
}
