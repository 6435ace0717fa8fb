#include "foundation/Credentials.h"

#include "foundation/Format.h"
#include "foundation/TextUtils.h"

#include <wincred.h>

#include <cstring>
#include <vector>

namespace {

thread_local wchar_t t_byTarget[256];
thread_local wchar_t t_byParts[256];

void JoinTarget(wchar_t* dst, size_t capacity, const wchar_t* a, const wchar_t* b, const wchar_t* c)
{
    CopyText(dst, capacity, a);
    AppendText(dst, capacity, b);
    AppendText(dst, capacity, c);
}

BOOL WriteTarget(const wchar_t* target, const wchar_t* secret)
{
    wchar_t text[256];
    CopyText(text, _countof(text), secret);
    CREDENTIALW cred = {};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = const_cast<LPWSTR>(target);
    cred.CredentialBlobSize = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(text);
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&cred, 0);
}

// This module's form: UTF-16 with its terminator, whose first zero unit is its last (a secret
// may begin with any character, "\u20ACuro", so the first unit alone cannot tell).
bool IsTerminatedWide(const BYTE* blob, DWORD size)
{
    if (size < 2 || size % 2 != 0)
        return false;
    for (DWORD i = 0; i < size; i += 2)
        if (blob[i] == 0 && blob[i + 1] == 0)
            return i == size - 2;
    return false;
}

// UTF-16 that other programs store without a terminator, or in a zero-filled buffer, holds a
// zero byte before its trailing zero bytes; 8-bit text, bare, terminated or zero-padded, has
// none there.
bool HasZeroBeforeTrailingZeros(const BYTE* blob, DWORD size)
{
    DWORD end = size;
    while (end > 0 && blob[end - 1] == 0)
        --end;
    return memchr(blob, 0, end) != nullptr;
}

// Copies a blob that need not be terminated, never reading past its size. Two forms look like
// others and are read as those: 8-bit text followed by exactly two zero bytes (three after a
// text of odd length) is this module's UTF-16, and UTF-16 without a terminator and without a
// zero byte (CJK only) is 8-bit text.
void CopyBlob(wchar_t* dst, size_t capacity, const BYTE* blob, DWORD size, bool allowAnsi)
{
    dst[0] = L'\0';
    if (!blob || size == 0)
        return;
    bool wide = IsTerminatedWide(blob, size) || HasZeroBeforeTrailingZeros(blob, size);
    if (wide || !allowAnsi) {
        CopyTextN(dst, capacity, reinterpret_cast<const wchar_t*>(blob), size / sizeof(wchar_t));
        return;
    }
    std::vector<char> ansi(blob, blob + size);
    ansi.push_back('\0');
    AnsiToWide(dst, capacity - 1, ansi.data());
}

const wchar_t* ReadTarget(wchar_t* result, size_t capacity, const wchar_t* target, bool allowAnsi)
{
    result[0] = L'\0';
    if (!target)
        return result;
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &cred))
        return result;
    CopyBlob(result, capacity, cred->CredentialBlob, cred->CredentialBlobSize, allowAnsi);
    CredFree(cred);
    return result;
}

}  // namespace

BOOL WriteCredentialByTarget(const wchar_t* target, const wchar_t* secret)
{
    wchar_t name[64];
    CopyText(name, _countof(name), target);
    return WriteTarget(name, secret);
}

BOOL WriteCredential(const wchar_t* part1, const wchar_t* part2, const wchar_t* part3, const wchar_t* secret)
{
    wchar_t name[128];
    JoinTarget(name, _countof(name), part1, part2, part3);
    SetLastError(0);
    return WriteTarget(name, secret);
}

const wchar_t* ReadCredentialByTarget(const wchar_t* target)
{
    wchar_t name[64];
    CopyText(name, _countof(name), target);
    return ReadTarget(t_byTarget, _countof(t_byTarget), name, false);
}

const wchar_t* ReadCredential(const wchar_t* part1, const wchar_t* part2, const wchar_t* part3)
{
    wchar_t name[128];
    JoinTarget(name, _countof(name), part1, part2, part3);
    return ReadTarget(t_byParts, _countof(t_byParts), name, true);
}

BOOL DeleteCredential(const wchar_t* part1, const wchar_t* part2, const wchar_t* part3)
{
    wchar_t name[128];
    JoinTarget(name, _countof(name), part1, part2, part3);
    return CredDeleteW(name, CRED_TYPE_GENERIC, 0);
}
