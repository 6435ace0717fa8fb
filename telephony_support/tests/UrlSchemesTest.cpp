#include "telephony_support/UrlSchemes.h"

#include "foundation/PathTools.h"
#include "foundation/RegTool.h"
#include "foundation/Seams.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring ReadDefault(const std::wstring& path, const wchar_t* name = L"")
{
    CRegTool key;
    if (key.OpenExistingKey(HKEY_CURRENT_USER, path.c_str()) != ERROR_SUCCESS)
        return L"<missing>";
    wchar_t value[600] = L"";
    int r = key.ReadString(name, value, 600, nullptr);
    key.CloseKey();
    return r == REGREAD_MISSING ? L"<missing>" : value;
}

DWORD ReadDisabled(const wchar_t* path)
{
    CRegTool key;
    DWORD value = 0;
    if (key.OpenExistingKey(HKEY_CURRENT_USER, path) == ERROR_SUCCESS) {
        key.ReadDword(L"DisabledProtocolHandlerRegistrations", &value, 0);
        key.CloseKey();
    }
    return value;
}

void WriteDefault(const std::wstring& path, const wchar_t* value)
{
    CRegTool key;
    ASSERT_EQ(ERROR_SUCCESS, key.OpenKey(HKEY_CURRENT_USER, path.c_str()));
    key.WriteString(L"", value);
    key.CloseKey();
}

BOOL g_system = FALSE;
BOOL FakeAccount() { return g_system; }

class UrlSchemes : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const wchar_t* s : {L"callto", L"tel", L"sugartel", L"corvall"}) {
            CRegTool key;
            key.DeleteKeyTree(HKEY_CURRENT_USER, (std::wstring(L"SOFTWARE\\Classes\\") + s).c_str());
        }
        m_account = g_pfnIsSystemAccount;
        g_pfnIsSystemAccount = FakeAccount;
        g_system = FALSE;
        m_handler = std::wstring(GetModuleFolder()) + L"QORHELP.EXE";
        testing_support::WriteFileBytes(m_handler, "MZ", 2);
    }
    void TearDown() override
    {
        g_pfnIsSystemAccount = m_account;
        DeleteFileW(m_handler.c_str());
    }
    decltype(g_pfnIsSystemAccount) m_account;
    std::wstring m_handler;
};

}  // namespace

TEST_F(UrlSchemes, RestoreWithoutRegistrationLeavesOtherOwnersAlone)
{
    // Another program owns all four; this process never registered anything.
    for (const wchar_t* s : {L"callto", L"tel", L"sugartel", L"corvall"}) {
        std::wstring key = std::wstring(L"SOFTWARE\\Classes\\") + s;
        WriteDefault(key + L"\\Shell\\Open\\Command", L"\"C:\\Other\\dialer.exe\" %1");
        WriteDefault(key + L"\\DefaultIcon", L"C:\\Other\\dialer.exe,1");
    }
    RegisterUrlProtocols(L"");
    RegisterUrlProtocols(nullptr);
    for (const wchar_t* s : {L"callto", L"tel", L"sugartel", L"corvall"}) {
        std::wstring key = std::wstring(L"SOFTWARE\\Classes\\") + s;
        EXPECT_EQ(L"\"C:\\Other\\dialer.exe\" %1", ReadDefault(key + L"\\Shell\\Open\\Command")) << s;
        EXPECT_EQ(L"C:\\Other\\dialer.exe,1", ReadDefault(key + L"\\DefaultIcon")) << s;
    }

    // Registered twice, then restored once: the other program gets its scheme back, not a
    // copy of ours saved by the second registration; a further restore changes nothing.
    RegisterUrlProtocols(L"QORHELP.EXE");
    RegisterUrlProtocols(L"QORHELP.EXE");
    EXPECT_EQ(L"\"" + m_handler + L"\" -T %1", ReadDefault(L"SOFTWARE\\Classes\\tel\\Shell\\Open\\Command"));
    RegisterUrlProtocols(L"");
    WriteDefault(L"SOFTWARE\\Classes\\callto\\Shell\\Open\\Command", L"\"C:\\Third\\phone.exe\" %1");
    RegisterUrlProtocols(L"");
    for (const wchar_t* s : {L"tel", L"sugartel", L"corvall"}) {
        std::wstring key = std::wstring(L"SOFTWARE\\Classes\\") + s;
        EXPECT_EQ(L"\"C:\\Other\\dialer.exe\" %1", ReadDefault(key + L"\\Shell\\Open\\Command")) << s;
        EXPECT_EQ(L"C:\\Other\\dialer.exe,1", ReadDefault(key + L"\\DefaultIcon")) << s;
    }
    EXPECT_EQ(L"\"C:\\Third\\phone.exe\" %1", ReadDefault(L"SOFTWARE\\Classes\\callto\\Shell\\Open\\Command"))
        << "the owner that came after the restore keeps the scheme";
}

TEST_F(UrlSchemes, HandlerBesideTheProgramOwnsAllFourAndRestoreBringsBackThePrevious)
{
    WriteDefault(L"SOFTWARE\\Classes\\tel\\Shell\\Open\\Command", L"\"C:\\Other\\dialer.exe\" %1");
    WriteDefault(L"SOFTWARE\\Classes\\tel\\DefaultIcon", L"C:\\Other\\dialer.exe,1");
    RegisterUrlProtocols(L"QORHELP.EXE");
    for (const wchar_t* s : {L"callto", L"tel", L"sugartel", L"corvall"}) {
        std::wstring key = std::wstring(L"SOFTWARE\\Classes\\") + s;
        EXPECT_EQ(L"\"" + m_handler + L"\" -T %1", ReadDefault(key + L"\\Shell\\Open\\Command")) << s;
        EXPECT_EQ(m_handler + L",0", ReadDefault(key + L"\\DefaultIcon")) << s;
        EXPECT_EQ(L"", ReadDefault(key, L"URL Protocol")) << s;
    }
    EXPECT_EQ(63u, ReadDisabled(L"Software\\Microsoft\\Office\\15.0\\Lync"));
    EXPECT_EQ(63u, ReadDisabled(L"SOFTWARE\\Microsoft\\Communicator"));
    RegisterUrlProtocols(L"");
    EXPECT_EQ(L"\"C:\\Other\\dialer.exe\" %1", ReadDefault(L"SOFTWARE\\Classes\\tel\\Shell\\Open\\Command"));
    EXPECT_EQ(L"C:\\Other\\dialer.exe,1", ReadDefault(L"SOFTWARE\\Classes\\tel\\DefaultIcon"));
    EXPECT_EQ(L"<missing>", ReadDefault(L"SOFTWARE\\Classes\\callto\\Shell\\Open\\Command"))
        << "no previous owner: nothing left that would hide a machine-wide one";
}

namespace {
// A value as the registry holds it: type and text, or "<missing>" / "<no key>".
std::wstring RawValue(const std::wstring& path, const wchar_t* name, DWORD* type = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"<no key>";
    std::vector<wchar_t> text(4096, L'\0');
    DWORD bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
    DWORD stored = 0;
    LONG read = RegQueryValueExW(key, name, nullptr, &stored, reinterpret_cast<BYTE*>(text.data()), &bytes);
    RegCloseKey(key);
    if (type)
        *type = stored;
    return read == ERROR_SUCCESS ? std::wstring(text.data()) : L"<missing>";
}

void WriteRaw(const std::wstring& path, const wchar_t* name, DWORD type, const std::wstring& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}
}  // namespace

// The restore leaves every scheme as the registration found it: a value or key that was
// missing is gone again (an empty handler in the user's classes would hide a machine-wide
// one), and a value of any length comes back whole, with its type.
TEST_F(UrlSchemes, RestoreLeavesEachSchemeAsItWas)
{
    const std::wstring base = L"SOFTWARE\\Classes\\";
    const std::wstring longCommand = L"\"C:\\" + std::wstring(280, L'p') + L"\\softphone.exe\" /dial \"%1\"";
    // callto: no key at all. tel: a command only. sugartel: a long command and an expandable
    // icon. corvall: the scheme key with its own value, nothing below it.
    WriteRaw(base + L"tel\\Shell\\Open\\Command", nullptr, REG_SZ, L"\"C:\\Other\\dialer.exe\" %1");
    WriteRaw(base + L"sugartel\\Shell\\Open\\Command", nullptr, REG_SZ, longCommand);
    WriteRaw(base + L"sugartel\\DefaultIcon", nullptr, REG_EXPAND_SZ, L"%ProgramFiles%\\Soft\\soft.exe,2");
    WriteRaw(base + L"sugartel", L"URL Protocol", REG_SZ, L"");
    WriteRaw(base + L"corvall", nullptr, REG_SZ, L"URL:Corvall");

    RegisterUrlProtocols(L"QORHELP.EXE");
    for (const wchar_t* s : {L"callto", L"tel", L"sugartel", L"corvall"})
        EXPECT_EQ(L"\"" + m_handler + L"\" -T %1", ReadDefault(base + s + L"\\Shell\\Open\\Command")) << s;
    RegisterUrlProtocols(L"");

    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        std::wstring expected;
        DWORD type;
    } cases[] = {
        {L"callto", nullptr, L"<no key>", 0},
        {L"tel\\Shell\\Open\\Command", nullptr, L"\"C:\\Other\\dialer.exe\" %1", REG_SZ},
        {L"tel\\DefaultIcon", nullptr, L"<no key>", 0},
        {L"tel", L"URL Protocol", L"<missing>", 0},
        {L"sugartel\\Shell\\Open\\Command", nullptr, longCommand, REG_SZ},
        {L"sugartel\\DefaultIcon", nullptr, L"%ProgramFiles%\\Soft\\soft.exe,2", REG_EXPAND_SZ},
        {L"sugartel", L"URL Protocol", L"", REG_SZ},
        {L"corvall", nullptr, L"URL:Corvall", REG_SZ},
        {L"corvall", L"URL Protocol", L"<missing>", 0},
        {L"corvall\\DefaultIcon", nullptr, L"<no key>", 0},
        {L"corvall\\Shell", nullptr, L"<no key>", 0},
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        EXPECT_EQ(c.expected, RawValue(base + c.path, c.name, &type)) << c.path << " " << (c.name ? c.name : L"(default)");
        if (c.type)
            EXPECT_EQ(c.type, type) << c.path;
    }
}

TEST_F(UrlSchemes, MissingHandlerWritesNothingAndServiceModeOnlyTheOfficeValue)
{
    RegisterUrlProtocols(L"NOSUCHHELPER.EXE");
    EXPECT_EQ(L"<missing>", ReadDefault(L"SOFTWARE\\Classes\\callto\\Shell\\Open\\Command"));
    {
        CRegTool key;
        key.DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\15.0\\Lync");
    }
    g_system = TRUE;
    RegisterUrlProtocols(m_handler.c_str());
    EXPECT_EQ(63u, ReadDisabled(L"Software\\Microsoft\\Office\\15.0\\Lync"));
    EXPECT_EQ(L"<missing>", ReadDefault(L"SOFTWARE\\Classes\\callto\\Shell\\Open\\Command"));
}
