#include "foundation/MonitorAccess.h"

#include "foundation/Seams.h"

#include <vector>

CMonitorAccess* g_pMonitorAccess = nullptr;

namespace {

// Every monitor the system reports, monitor 1 first (a system may have more than a handful).
// Made on first use, so that a static CMonitorAccess of another file can fill it whatever the
// order in which the files' statics are constructed.
std::vector<RECT>& Table()
{
    static std::vector<RECT> table;
    return table;
}

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM)
{
    RECT r = {0, 0, 0, 0};
    if (rect)
        r = *rect;
    Table().push_back(r);
    return TRUE;
}

}  // namespace

CMonitorAccess::CMonitorAccess()
{
    g_pMonitorAccess = this;
    Refresh();
}

CMonitorAccess::~CMonitorAccess()
{
    if (g_pMonitorAccess == this)
        g_pMonitorAccess = nullptr;
}

void CMonitorAccess::Refresh()
{
    Table().clear();
    g_pfnEnumDisplayMonitors(nullptr, nullptr, AddMonitor, 0);
}

int CMonitorAccess::GetMonitorCount() { return static_cast<int>(Table().size()); }

const RECT& CMonitorAccess::GetMonitorRect(int slot)
{
    static const RECT empty = {};
    return slot >= 0 && slot < GetMonitorCount() ? Table()[static_cast<size_t>(slot)] : empty;
}

int CMonitorAccess::IsOnMonitor(HWND window, const RECT& monitor, const RECT* rect)
{
    RECT own;
    if (!rect) {
        if (!window || !GetWindowRect(window, &own))
            return 0;
        rect = &own;
    }
    // Only the top edge and the horizontal extent count: a title bar that can be grabbed.
    if (rect->top < monitor.top - 20 || rect->right < monitor.left + 30 || rect->left > monitor.right - 30 ||
        rect->top > monitor.bottom - 20)
        return 0;
    return 1;
}

int CMonitorAccess::IsOnAnyMonitor(HWND window, const RECT* rect)
{
    // A monitor reported without an area is skipped: an empty rectangle is no place to be.
    for (const RECT& monitor : Table()) {
        if (!IsRectEmpty(&monitor) && IsOnMonitor(window, monitor, rect))
            return 1;
    }
    return 0;
}

void CMonitorAccess::MoveIntoView(HWND window, HWND insertAfter, RECT* rect)
{
    if (!window)
        return;
    RECT own;
    if (!rect) {
        if (!GetWindowRect(window, &own))
            return;
        rect = &own;
    }
    if (rect->right < rect->left)
        rect->right = rect->left + 10;
    if (rect->bottom < rect->top)
        rect->bottom = rect->top + 10;
    if (!IsOnAnyMonitor(window, rect))
        OffsetRect(rect, GetMonitorRect(0).left + 50 - rect->left, GetMonitorRect(0).top + 50 - rect->top);
    SetWindowPos(window, insertAfter, rect->left, rect->top, 0, 0, SWP_NOSIZE);
}
