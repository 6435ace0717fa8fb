#include "bench/reliability/BusRecord.h"

#include <algorithm>

#include "bench/BenchStats.h"

namespace reliability {

void BusRecord::Poll()
{
    LONG n = m_probe.Count();
    if (m_probe.Full())
        m_overflowed = true;
    // An entry is counted before it is written: it is read once the probe has marked it whole,
    // in the order counted, however long its writer was held up in it.
    for (; m_read < n; ++m_read) {
        const TestPluginCall* c = m_probe.At(m_read);
        if (!c)
            break;
        if (lstrcmpW(c->function, L"BusProcess") == 0 && std::find(m_types.begin(), m_types.end(), c->type) != m_types.end())
            m_entries.push_back({c->type, c->text});
    }
    if (m_read == n && n >= 2048 && m_probe.ResetIfCount(n))
        m_read = 0;
}

long BusRecord::Find(size_t from, DWORD type,
                     std::initializer_list<std::pair<const wchar_t*, std::wstring>> values) const
{
    for (size_t i = from; i < m_entries.size(); ++i) {
        if (m_entries[i].type != type)
            continue;
        bool all = true;
        for (const auto& v : values)
            all = all && m_entries[i].Value(v.first) == v.second;
        if (all)
            return static_cast<long>(i);
    }
    return -1;
}

}  // namespace reliability
