#include "foundation/StatusLog.h"

#include "foundation/DataFolder.h"
#include "foundation/Format.h"
#include "foundation/PathTools.h"
#include "foundation/Seams.h"
#include "foundation/TextUtils.h"
#include "foundation/VersionTool.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

CStatusLog::CStatusLog(DWORD useProgramFolder)
    : m_szReportFile{}, m_szErrorLogFile{}, m_szUser{}, m_szTime{}, m_szProcId{}, m_szProductName{}, m_szRecord{},
      m_bUseProgramFolder(useProgramFolder), m_szSupportFolder{}
{
    Init();
}

void CStatusLog::Init()
{
    wchar_t folder[260];
    if (m_bUseProgramFolder)
        CopyText(folder, _countof(folder), GetModuleFolder());
    else
        CopyText(folder, _countof(folder), GetDataFolder(L"LOG"));
    AppendPathSeparator(folder, _countof(folder));
    FormatW(m_szReportFile, _countof(m_szReportFile), L"%sStatusReport.ini", folder);
    FormatW(m_szErrorLogFile, _countof(m_szErrorLogFile), L"%sErrorLog.txt", folder);
    DWORD size = _countof(m_szUser);
    if (!GetUserNameW(m_szUser, &size))
        m_szUser[0] = L'\0';
    m_szUser[_countof(m_szUser) - 1] = L'\0';
    CVersionTool version(static_cast<HMODULE>(nullptr));
    CopyText(m_szProductName, _countof(m_szProductName), version.GetProductName());
    TrimBlanks(m_szProductName);
    FormatW(m_szProcId, _countof(m_szProcId), L"%d", static_cast<int>(GetCurrentProcessId()));
    FormatW(m_szSupportFolder, _countof(m_szSupportFolder), L"%s\\Orvix\\Quorlan Support Client\\PluginExtra",
            GetProgramFilesX86Folder());
}

void CStatusLog::SetSupportClientFolder(const wchar_t* folder)
{
    CopyText(m_szSupportFolder, _countof(m_szSupportFolder), folder);
}

void CStatusLog::UpdateTime()
{
    SYSTEMTIME t;
    g_pfnGetSystemTime(&t);
    FormatW(m_szTime, _countof(m_szTime), L"%04d-%02d-%02d %02d:%02d:%02d UTC", t.wYear, t.wMonth, t.wDay, t.wHour,
            t.wMinute, t.wSecond);
}

namespace {

// How long a write waits for another process's write of the same report.
constexpr ULONGLONG kReportLockWait = 2000;

// The report may be shared: two hosts of one user started from two program folders write the
// same per-user report, and with the program-folder switch every process of the program
// writes the one in its folder. Each rewrite of a section reads the section and writes it
// back whole, so it holds a lock on a file beside the report for that time: another process
// cannot write in between and have its keys written back over. The operating system drops
// the lock of a process that ends. A lock not had within the wait (a report folder that is
// read-only, a writer that hangs) leaves the write to go ahead as it always did.
class ReportLock {
public:
    explicit ReportLock(const wchar_t* reportFile)
    {
        wchar_t name[300];
        FormatW(name, _countof(name), L"%s.lock", reportFile);
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        m_file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            m_file = CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        ULONGLONG deadline = GetTickCount64() + kReportLockWait;
        for (;;) {
            OVERLAPPED at = {};
            if (LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
                m_locked = true;
                return;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= deadline)
                return;
            Sleep(1);
        }
    }
    ~ReportLock()
    {
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        if (m_locked) {
            OVERLAPPED at = {};
            UnlockFileEx(m_file, 0, 1, 0, &at);
        }
        CloseHandle(m_file);
    }
    ReportLock(const ReportLock&) = delete;
    ReportLock& operator=(const ReportLock&) = delete;

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    bool m_locked = false;
};

// Writes the given keys of a section in one write, its other keys kept as they are: each
// WritePrivateProfileStringW rewrites the whole file. False only where the section is too
// large to read whole; the caller then writes key by key. A write that fails is not tried
// again key by key, as the records' writes never were.
bool WriteSectionKeys(const wchar_t* section, const wchar_t* const* names, const wchar_t* const* values, size_t count,
                      const wchar_t* file)
{
    std::vector<wchar_t> old(8192);
    DWORD length = GetPrivateProfileSectionW(section, old.data(), static_cast<DWORD>(old.size()), file);
    if (length >= old.size() - 2)
        return false;
    old[length] = L'\0';
    old[length + 1] = L'\0';
    std::vector<bool> written(count, false);
    std::wstring lines;
    auto append = [&](const wchar_t* name, const wchar_t* value) {
        lines += name;
        lines += L'=';
        lines += value;
        lines += L'\0';
    };
    // "key=value" lines, each ended by a NUL, the last by two.
    for (const wchar_t* line = old.data(); *line; line += wcslen(line) + 1) {
        const wchar_t* equals = wcschr(line, L'=');
        std::wstring name(line, equals ? static_cast<size_t>(equals - line) : wcslen(line));
        size_t i = 0;
        while (i < count && (written[i] || lstrcmpiW(name.c_str(), names[i]) != 0))
            ++i;
        if (i < count) {
            append(name.c_str(), values[i]);
            written[i] = true;
        } else if (equals) {
            lines += line;
            lines += L'\0';
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (!written[i])
            append(names[i], values[i]);
    lines += L'\0';
    WritePrivateProfileSectionW(section, lines.c_str(), file);
    return true;
}

}  // namespace

void CStatusLog::WriteRecords(const wchar_t* section, const wchar_t* const* keys, const wchar_t* const* texts,
                              size_t count)
{
    static const wchar_t* const kCommon[] = {L"Time", L"User", L"ProductName", L"ProcID"};
    const wchar_t* const common[] = {m_szTime, m_szUser, m_szProductName, m_szProcId};
    std::vector<std::wstring> records(count);
    std::vector<const wchar_t*> names(kCommon, kCommon + _countof(kCommon));
    std::vector<const wchar_t*> values(common, common + _countof(common));
    for (size_t k = 0; k < count; ++k) {
        // Each record as one record of 511 characters at most. Texts from other programs may
        // hold line breaks, which would add lines of their own to the INI file: the stored
        // value keeps them as blanks.
        wchar_t value[512];
        CopyText(value, _countof(value), texts[k]);
        for (wchar_t* p = value; *p; ++p)
            if (*p == L'\r' || *p == L'\n')
                *p = L' ';
        records[k] = value;
        // A record whose key is one of the four (or an earlier record's) keeps its own value
        // there, as it did when the key was written last.
        size_t i = 0;
        while (i < names.size() && lstrcmpiW(keys[k], names[i]) != 0)
            ++i;
        if (i < names.size()) {
            values[i] = nullptr;
            names[i] = keys[k];
        } else {
            names.push_back(keys[k]);
            values.push_back(nullptr);
        }
    }
    // The values point into records only once it is complete.
    for (size_t k = 0; k < count; ++k)
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == keys[k])
                values[i] = records[k].c_str();
    {
        ReportLock lock(m_szReportFile);
        if (!WriteSectionKeys(section, names.data(), values.data(), names.size(), m_szReportFile))
            for (size_t i = 0; i < names.size(); ++i)
                WritePrivateProfileStringW(section, names[i], values[i], m_szReportFile);
    }
    for (size_t k = 0; k < count; ++k) {
        CopyText(m_szRecord, _countof(m_szRecord), texts[k]);
        if (wcsstr(m_szRecord, L".Error.")) {
            FILE* f = _wfopen(m_szErrorLogFile, L"at");
            if (f) {
                fputws(m_szRecord, f);
                fclose(f);
            }
        }
    }
}

void CStatusLog::WriteRecord(const wchar_t* section, const wchar_t* key)
{
    // The record may be the text of a caller's own buffer only as a copy.
    std::wstring record = m_szRecord;
    const wchar_t* text = record.c_str();
    WriteRecords(section, &key, &text, 1);
}

void CStatusLog::WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* text)
{
    CopyText(m_szRecord, _countof(m_szRecord), text);
    UpdateTime();
    WriteRecord(section, key);
}

void CStatusLog::WriteTexts(const wchar_t* section, const wchar_t* const* keys, const wchar_t* const* texts,
                            size_t count)
{
    if (!count)
        return;
    UpdateTime();
    WriteRecords(section, keys, texts, count);
}

void CStatusLog::WriteFormatted(const wchar_t* section, const wchar_t* key, const wchar_t* format, ...)
{
    UpdateTime();
    va_list args;
    va_start(args, format);
    FormatVW(m_szRecord, _countof(m_szRecord), format, args);
    va_end(args);
    WriteRecord(section, key);
}

const wchar_t* CStatusLog::ReadValue(const wchar_t* section, const wchar_t* key)
{
    thread_local wchar_t t_value[259];
    GetPrivateProfileStringW(section, key, L"", t_value, _countof(t_value), m_szReportFile);
    t_value[_countof(t_value) - 1] = L'\0';
    return t_value;
}

void CStatusLog::RegisterReportFile()
{
    DWORD attributes = GetFileAttributesW(m_szSupportFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    wchar_t ini[300];
    FormatW(ini, _countof(ini), L"%s\\PluginExtraMendra.INI", m_szSupportFolder);
    int firstFree = -1;
    for (int n = 0; n < 50; ++n) {
        wchar_t key[32], value[259] = L"";
        FormatW(key, _countof(key), L"ReportFile%03d", n);
        GetPrivateProfileStringW(L"General", key, L"", value, _countof(value), ini);
        if (value[0] && lstrcmpiW(value, m_szReportFile) == 0)
            return;
        if (!value[0] && firstFree < 0)
            firstFree = n;
    }
    if (firstFree < 0)
        return;
    wchar_t key[32];
    FormatW(key, _countof(key), L"ReportFile%03d", firstFree);
    WritePrivateProfileStringW(L"General", key, m_szReportFile, ini);
}
