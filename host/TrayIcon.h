// One notification-area icon whose image tells the program status.
#pragma once

#include <windows.h>
#include <shellapi.h>

class CTrayIcon {
public:
    CTrayIcon();
    virtual ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Works once: stores the values; each state's 16 x 16 icon is loaded when the state is
    // first shown (state 2's may be 0: an empty icon).
    void Create(HINSTANCE instance, HWND window, UINT callbackMessage, UINT id, UINT iconState1, UINT iconState0,
                UINT iconState2);
    void SetEnabled(BOOL enabled);
    BOOL IsEnabled() const { return m_bEnabled; }
    BOOL IsShown() const { return m_bShown; }
    // 0 and 1 pick their icons, anything else the icon for state 2; then shows the icon.
    void SetState(int state);
    // SetState for the start-up: the first add goes to the shell on a helper thread, as the
    // shell answers it only once its notification area is there (Wine's explorer first makes
    // and shows its tray window), which need not hold up the start. Every later call that
    // reaches the shell, and FinishShow, first waits for that add: the shell sees the calls
    // in the order they were made. Synchronous where the icon is shown already or no thread
    // can be made.
    void SetStateInBackground(int state);
    // Waits for an add begun by SetStateInBackground; the shell's answer to it (TRUE when
    // nothing was pending).
    BOOL FinishShow();
    void Show(BOOL show);
    // Adds the icon when it is not shown, else modifies it; the shell's answer.
    BOOL Update();
    void SetTip(const wchar_t* format, ...);
    const wchar_t* GetTip() const { return m_nid.szTip; }
    void ShowPopupMenu();
    // Right plus bottom edge of the icon's screen rectangle; 0 when the shell does not know it,
    // -1 when the shell cannot tell (it has no way to locate icons).
    LONG GetIconRect();
    HICON GetCurrentIcon() const { return m_nid.hIcon; }
    // Hands the icon over for its removal elsewhere (another thread): copies its data, and
    // from now on it counts as switched off and not shown, so nothing here adds it again.
    // FALSE when it was not in the notification area (nothing to remove).
    BOOL TakeForRemoval(NOTIFYICONDATAW* nid);

protected:
    static DWORD WINAPI AddThread(void* icon);
    HICON StateIcon(int state);
    // The fields every add and modify sends, whatever came before.
    void PrepareShellData();

    BOOL m_bEnabled;
    BOOL m_bShown;
    HICON m_hIcons[3];   // the icons of states 0, 1 and 2, once loaded
    UINT m_uIconIds[3];  // their resource ids; 0 once loaded or when none
    HMENU m_hPopupMenu;
    HINSTANCE m_hInstance;
    NOTIFYICONDATAW m_nid;
    // The add under way on a helper thread, with its own copy of the icon's data (the tip or
    // the image may change meanwhile) and the shell's answer.
    HANDLE m_hAddThread;
    NOTIFYICONDATAW m_nidAdding;
    BOOL m_bAddResult;
};
