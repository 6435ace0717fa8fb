#include "host/TrayIcon.h"

#include "foundation/Format.h"
#include "foundation/ShellDialogs.h"
#include "host/HostSeams.h"

#include <cstdarg>
#include <initializer_list>

// The shell knows this record by its size: the full Vista-and-later form (pointer-sized
// handles make it larger on x86_64).
static_assert(sizeof(NOTIFYICONDATAW) == (sizeof(void*) == 8 ? 976 : 956),
              "NOTIFYICONDATAW in its Vista-and-later form");

namespace {

HICON LoadSmallIcon(HINSTANCE instance, UINT id)
{
    if (!id)
        return nullptr;
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
}

}  // namespace

CTrayIcon::CTrayIcon()
    : m_bEnabled(FALSE), m_bShown(FALSE), m_hIcons{}, m_uIconIds{}, m_hPopupMenu(nullptr), m_hInstance(nullptr), m_nid{},
      m_hAddThread(nullptr), m_nidAdding{}, m_bAddResult(TRUE)
{
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
}

CTrayIcon::~CTrayIcon()
{
    // The helper thread of an add uses this object: it ends first, also when switched off.
    FinishShow();
    Show(FALSE);
    for (HICON icon : m_hIcons)
        if (icon)
            DestroyIcon(icon);
}

void CTrayIcon::Create(HINSTANCE instance, HWND window, UINT callbackMessage, UINT id, UINT iconState1, UINT iconState0,
                       UINT iconState2)
{
    if (m_hInstance)
        return;
    m_hInstance = instance ? instance : GetModuleHandleW(nullptr);
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
    m_nid.hWnd = window;
    m_nid.uID = id;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = callbackMessage;
    // Loaded when first shown: a start shows one state, and each image costs the start.
    m_uIconIds[0] = iconState0;
    m_uIconIds[1] = iconState1;
    m_uIconIds[2] = iconState2;
}

HICON CTrayIcon::StateIcon(int state)
{
    int index = state == 0 || state == 1 ? state : 2;
    if (m_uIconIds[index]) {
        m_hIcons[index] = LoadSmallIcon(m_hInstance, m_uIconIds[index]);
        m_uIconIds[index] = 0;
    }
    return m_hIcons[index];
}

void CTrayIcon::SetEnabled(BOOL enabled)
{
    m_bEnabled = enabled;
}

void CTrayIcon::SetState(int state)
{
    if (!m_bEnabled)
        return;
    m_nid.hIcon = StateIcon(state);
    Show(TRUE);
}

void CTrayIcon::SetStateInBackground(int state)
{
    if (!m_bEnabled)
        return;
    FinishShow();
    if (m_bShown) {
        SetState(state);
        return;
    }
    m_nid.hIcon = StateIcon(state);
    PrepareShellData();
    m_nidAdding = m_nid;
    m_bAddResult = FALSE;
    m_hAddThread = CreateThread(nullptr, 0, AddThread, this, 0, nullptr);
    if (!m_hAddThread)
        m_bAddResult = g_pfnShell_NotifyIconW(NIM_ADD, &m_nidAdding);
    m_bShown = TRUE;
}

DWORD WINAPI CTrayIcon::AddThread(void* param)
{
    CTrayIcon* icon = static_cast<CTrayIcon*>(param);
    icon->m_bAddResult = g_pfnShell_NotifyIconW(NIM_ADD, &icon->m_nidAdding);
    return 0;
}

void CTrayIcon::PrepareShellData()
{
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
}

BOOL CTrayIcon::FinishShow()
{
    if (m_hAddThread) {
        // As long as the add itself would have taken on this thread: the shell bounds it.
        WaitForSingleObject(m_hAddThread, INFINITE);
        CloseHandle(m_hAddThread);
        m_hAddThread = nullptr;
    }
    return m_bAddResult;
}

void CTrayIcon::Show(BOOL show)
{
    if (!m_bEnabled)
        return;
    FinishShow();
    if (show) {
        Update();
    } else {
        g_pfnShell_NotifyIconW(NIM_DELETE, &m_nid);
    }
    m_bShown = show ? TRUE : FALSE;
}

BOOL CTrayIcon::TakeForRemoval(NOTIFYICONDATAW* nid)
{
    FinishShow();
    BOOL shown = m_bEnabled && m_bShown;
    if (nid)
        *nid = m_nid;
    m_bShown = FALSE;
    m_bEnabled = FALSE;
    return shown;
}

BOOL CTrayIcon::Update()
{
    if (!m_bEnabled)
        return FALSE;
    FinishShow();
    PrepareShellData();
    BOOL done = g_pfnShell_NotifyIconW(m_bShown ? NIM_MODIFY : NIM_ADD, &m_nid);
    m_bShown = TRUE;
    return done;
}

void CTrayIcon::SetTip(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatVW(m_nid.szTip, 128, format, args);
    va_end(args);
}

void CTrayIcon::ShowPopupMenu()
{
    if (!m_hPopupMenu || !m_nid.hWnd)
        return;
    TrackPopupMenuAtCursor(m_nid.hWnd, m_hPopupMenu);
}

LONG CTrayIcon::GetIconRect()
{
    FinishShow();
    NOTIFYICONIDENTIFIER id = {};
    id.cbSize = sizeof(id);
    id.hWnd = m_nid.hWnd;
    id.uID = m_nid.uID;
    RECT rect = {};
    HRESULT hr = g_pfnShell_NotifyIconGetRect(&id, &rect);
    if (hr == E_NOTIMPL)
        return -1;
    if (FAILED(hr))
        return 0;
    return rect.right + rect.bottom;
}
