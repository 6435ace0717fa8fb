#include "tests/support/HostProcess.h"

namespace testing_support {

bool HostProcess::Start(const std::wstring& folder)
{
    End();
    std::wstring exe = folder + L"\\OrvixTelvane.exe";
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    return CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                          &m_info) != FALSE;
}

HWND HostProcess::Window() const
{
    if (!m_info.hProcess)
        return nullptr;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"CorvallExpress", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == m_info.dwProcessId)
            return window;
    }
    return nullptr;
}

void HostProcess::End()
{
    if (!m_info.hProcess)
        return;
    if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_info.hProcess, 99);
        WaitForSingleObject(m_info.hProcess, 10000);
    }
    CloseHandle(m_info.hProcess);
    CloseHandle(m_info.hThread);
    m_info = {};
}

}  // namespace testing_support
