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

// Entries other programs stored, in the forms they use.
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
        {"UTF-16 without terminator", std::string("p\0\xe4\0s\0", 6), L"p\u00e4s"},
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
