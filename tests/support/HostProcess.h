// The real host program (OrvixTelvane.exe) as the tests that drive the whole product run it:
// from a folder of its own shaped like the installed layout.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

class HostProcess {
public:
    HostProcess() = default;
    ~HostProcess() { End(); }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Starts <folder>\OrvixTelvane.exe with that folder as its current one.
    bool Start(const std::wstring& folder);
    // The host window (class "CorvallExpress") of this process; null while it has none.
    HWND Window() const;
    // Ends the process if it still runs (terminated with 99) and lets go of it.
    void End();

    HANDLE handle() const { return m_info.hProcess; }
    DWORD id() const { return m_info.dwProcessId; }

private:
    PROCESS_INFORMATION m_info = {};
};

}  // namespace testing_support
