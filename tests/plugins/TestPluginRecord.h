// The shared block in which every test plug-in records each call it receives, and the
// test side's view of it. The test creates the block under a name of its own and puts the
// name into the environment variable ORVIX_TEST_RECORD before it loads any plug-in.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

struct TestPluginCall {
    DWORD pluginId;
    wchar_t tag[16];       // the plug-in's own name, e.g. "S0"
    wchar_t function[24];  // "BusProcess", "AfterLoad", "BeforeClose", "Attach", "Detach"...
    DWORD type;            // the bus Type or the argument of the call
    DWORD thread;
    wchar_t text[512];     // the head of the message: "Key=Value;" for each value of a bus text
};

struct TestPluginRecord {
    volatile LONG count;
    LONG reserved;
    TestPluginCall calls[8192];
};

// An entry is counted before it is written, and its function's name is written last: entry i
// once it is whole, or null while it is not (yet). The entries beyond the count must be zero
// before a plug-in takes them, as in a new block.
inline const TestPluginCall* WrittenEntry(const TestPluginRecord* record, LONG i)
{
    const TestPluginCall& c = record->calls[i];
    if (!*static_cast<const volatile wchar_t*>(&c.function[0]))
        return nullptr;
    MemoryBarrier();
    return &c;
}

// The event a plug-in sets after each entry it has written, where the block's creator made one
// (a reader can sleep until the next entry instead of looking again and again).
inline std::wstring RecordEntryEventName(const std::wstring& recordName)
{
    return recordName + L"_Entry";
}

constexpr const wchar_t* kTestRecordVariable = L"ORVIX_TEST_RECORD";

namespace testing_support {

// Creates (and owns) the block; every plug-in of this process and its children records here.
class PluginCallLog {
public:
    explicit PluginCallLog(const wchar_t* name)
    {
        m_name = std::wstring(L"Local\\OrvixTestRecord_") + name + L"_" + std::to_wstring(GetCurrentProcessId());
        m_map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TestPluginRecord),
                                   m_name.c_str());
        m_record = static_cast<TestPluginRecord*>(MapViewOfFile(m_map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        SetEnvironmentVariableW(kTestRecordVariable, m_name.c_str());
    }
    ~PluginCallLog()
    {
        SetEnvironmentVariableW(kTestRecordVariable, nullptr);
        UnmapViewOfFile(m_record);
        CloseHandle(m_map);
    }
    PluginCallLog(const PluginCallLog&) = delete;
    PluginCallLog& operator=(const PluginCallLog&) = delete;

    bool ok() const { return m_record != nullptr; }
    const TestPluginRecord* Record() const { return m_record; }
    // The entries go too: an entry shows as written by its function's name, which a reused
    // entry would otherwise still have while it is written again.
    void Clear()
    {
        ZeroMemory(m_record->calls, sizeof(m_record->calls));
        InterlockedExchange(&m_record->count, 0);
    }
    // The entries in the order counted, up to the first one still being written.
    std::vector<TestPluginCall> Calls() const
    {
        LONG n = m_record->count;
        if (n > LONG(_countof(m_record->calls)))
            n = _countof(m_record->calls);
        std::vector<TestPluginCall> out;
        for (LONG i = 0; i < n; ++i) {
            const TestPluginCall* c = WrittenEntry(m_record, i);
            if (!c)
                break;
            out.push_back(*c);
        }
        return out;
    }
    // "tag.function" of each call whose function is one of the given (all when empty), in order.
    std::vector<std::wstring> Sequence(const std::vector<std::wstring>& functions = {}) const
    {
        std::vector<std::wstring> out;
        for (const TestPluginCall& c : Calls()) {
            bool take = functions.empty();
            for (const std::wstring& f : functions)
                take = take || f == c.function;
            if (take)
                out.push_back(std::wstring(c.tag) + L"." + c.function);
        }
        return out;
    }

private:
    std::wstring m_name;
    HANDLE m_map = nullptr;
    TestPluginRecord* m_record = nullptr;
};

}  // namespace testing_support
