#include "foundation/Credentials.h"

#include <gtest/gtest.h>

#include <wincred.h>

#include <string>

namespace {
class Credentials : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const wchar_t* t : {L"OrvixTestModuleSessionA", L"OrvixTestAnsi", L"OrvixTestLong"})
            CredDeleteW(t, CRED_TYPE_GENERIC, 0);
    }
};

// The bytes of a UTF-16 text as it is kept in memory, without its terminator.
std::string Utf16(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A text in a zero-filled buffer of the given size.
std::string Padded(std::string bytes, size_t size)
{
    bytes.resize(size, '\0');
    return bytes;
}
}  // namespace

TEST_F(Credentials, WrittenSecretReadsBackBothWays)
{
    ASSERT_TRUE(WriteCredential(L"OrvixTestModule", L"Session", L"A", L"s\u00e9cret \u20ac"));
    EXPECT_STREQ(L"s\u00e9cret \u20ac", ReadCredential(L"OrvixTestModule", L"Session", L"A"));
    EXPECT_STREQ(L"s\u00e9cret \u20ac", ReadCredentialByTarget(L"OrvixTestModuleSessionA"));
    ASSERT_TRUE(WriteCredentialByTarget(L"OrvixTestModuleSessionA", L"replaced"));
    EXPECT_STREQ(L"replaced", ReadCredential(L"OrvixTestModule", L"Session", L"A"));
    CREDENTIALW* raw = nullptr;
    ASSERT_TRUE(CredReadW(L"OrvixTestModuleSessionA", CRED_TYPE_GENERIC, 0, &raw));
    EXPECT_EQ(18u, raw->CredentialBlobSize) << "UTF-16 with its terminator";
    EXPECT_EQ(static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE), raw->Persist);
    CredFree(raw);
}

// Secrets whose first character is no Latin-1 one: a user's password may begin with any.
TEST_F(Credentials, SecretsBeginningWithAnyCharacterReadBack)
{
    const wchar_t* secrets[] = {
        L"\u20acuro2024!",                                  // euro sign
        L"\u041f\u0430\u0440\u043e\u043b\u044c1",               // Cyrillic
        L"\u03ba\u03c9\u03b4\u03b9\u03ba\u03cc\u03c2",             // Greek
        L"\u5bc6\u7801abc",                                // CJK
        L"\u5bc6\u78011",                                  // CJK, one Latin-1 character last
        L"\u5bc6\u7801",                                   // CJK alone: no zero byte but the end
        L"\U0001F511key",                                  // beyond the basic plane
        L"\u0100",                                         // the first unit above 255, alone
        L"\u00ff\u0100",                                   // at and above the old boundary
        L"s",
    };
    for (const wchar_t* secret : secrets) {
        ASSERT_TRUE(WriteCredential(L"OrvixTestModule", L"Session", L"A", secret));
        EXPECT_STREQ(secret, ReadCredential(L"OrvixTestModule", L"Session", L"A")) << "three parts";
        EXPECT_STREQ(secret, ReadCredentialByTarget(L"OrvixTestModuleSessionA")) << "whole target";
    }
}

// Entries other programs stored, in the forms they use. Two forms cannot be told from others
// and are left out: 8-bit text followed by exactly two zero bytes (or three after an odd
// length), which is this module's UTF-16 byte for byte, and UTF-16 without any zero byte.
TEST_F(Credentials, EntriesOfOtherProgramsAreRead)
{
    struct Case {
        const char* what;
        std::string blob;
        const wchar_t* expected;
    } cases[] = {
        {"8-bit, no terminator, odd length", std::string("pa\xe4ss", 5), L"pa\u00e4ss"},
        {"8-bit, no terminator, even length", std::string("p\xe4ss", 4), L"p\u00e4ss"},
        {"8-bit with its terminator, even length", std::string("pa\xe4\0", 4), L"pa\u00e4"},
        {"8-bit with its terminator, odd length", std::string("pass\0", 5), L"pass"},
        {"8-bit, one character", std::string("x", 1), L"x"},
        {"8-bit, even length, in an even buffer", Padded("secret12", 32), L"secret12"},
        {"8-bit, odd length, in an even buffer", Padded("secret1", 32), L"secret1"},
        {"8-bit, even length, in an odd buffer", Padded("secret12", 31), L"secret12"},
        {"8-bit, odd length, in an odd buffer", Padded("secret1", 31), L"secret1"},
        {"8-bit, even length, four zero bytes", Padded("ab", 6), L"ab"},
        {"8-bit, odd length, five zero bytes", Padded("abc", 8), L"abc"},
        {"8-bit with a Latin-1 letter in a buffer", Padded("Pa\xdfwort\xe4", 64), L"Pa\u00dfwort\u00e4"},
        {"UTF-16 without terminator", std::string("p\0\xe4\0s\0", 6), L"p\u00e4s"},
        {"UTF-16 without terminator, one character", Utf16(L"p"), L"p"},
        {"UTF-16 without terminator, Greek first", Utf16(L"\u03a9mega"), L"\u03a9mega"},
        {"UTF-16 without terminator, CJK first", Utf16(L"\u5bc6\u7801abc"), L"\u5bc6\u7801abc"},
        {"UTF-16 without terminator, euro last", Utf16(L"ab\u20ac"), L"ab\u20ac"},
        {"UTF-16 in a zero-filled buffer", Padded(Utf16(L"pass"), 64), L"pass"},
        {"UTF-16 in a zero-filled buffer, Greek first", Padded(Utf16(L"\u03a9mega"), 64), L"\u03a9mega"},
    };
    for (const Case& c : cases) {
        CREDENTIALW cred = {};
        cred.Type = CRED_TYPE_GENERIC;
        cred.TargetName = const_cast<LPWSTR>(L"OrvixTestAnsi");
        cred.CredentialBlobSize = static_cast<DWORD>(c.blob.size());
        cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(c.blob.data()));
        cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
        ASSERT_TRUE(CredWriteW(&cred, 0)) << c.what;
        EXPECT_STREQ(c.expected, ReadCredential(L"OrvixTest", L"Ansi", L"")) << c.what;
    }
}

TEST_F(Credentials, LongSecretIsCutAndMissingEntryIsEmpty)
{
    std::wstring longSecret(300, L'k');
    ASSERT_TRUE(WriteCredentialByTarget(L"OrvixTestLong", longSecret.c_str()));
    EXPECT_EQ(255u, wcslen(ReadCredentialByTarget(L"OrvixTestLong")));
    EXPECT_STREQ(L"", ReadCredentialByTarget(L"OrvixTestNoSuchEntry"));
    EXPECT_STREQ(L"", ReadCredential(L"OrvixTest", L"No", L"Such"));
}
