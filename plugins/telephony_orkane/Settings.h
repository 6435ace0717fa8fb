// The plug-in's settings (settings store and Credential Manager), the bus types every module
// handles, and the apply of the settings page.
#pragma once

#include <windows.h>

constexpr DWORD kTelephonyPluginId = 222;
// The module identifier of log lines, the bus Sender and the credential targets.
extern const wchar_t kTelephonyModuleId[];

// The settings store is one object with scratch buffers and one open key, and two threads
// write it: the GUI thread (the page, the end) and a receive thread (the PBX's prefixes, a
// device list that lacks the stored device). Every use goes under this lock, held for the
// store's calls alone: no log line and no other lock is taken while it is held.
class CSettingsStoreLock {
public:
    CSettingsStoreLock();
    ~CSettingsStoreLock();
    CSettingsStoreLock(const CSettingsStoreLock&) = delete;
    CSettingsStoreLock& operator=(const CSettingsStoreLock&) = delete;
};

void DoReadSettings();
// The same for a restart that another program asked for: what this run holds and the store
// does not yet (a device chosen from the tray menu, the PBX session of this run's login) is
// kept, unless another program has stored a different one meanwhile.
void DoReadChangedSettings();
void DoSaveSettings();
// Stores the device that places the calls (setting "SelectedDevice") alone.
void SaveSelectedDevice(const wchar_t* device);
// Types 26, 34 and 76, whatever the plug-in's state.
void HandleCommonBusMessage(UINT type, const wchar_t* text);
// The same, and also types 51 and 53.
void HandleCommonBusMessageFull(UINT type, const wchar_t* text);
// Types 5 and 34: takes the page's values, saves them; a changed login restarts (type 5).
void DoApplySettings(UINT type);
