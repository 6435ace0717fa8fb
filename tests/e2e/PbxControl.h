// The test's own line to the fake PBX (tests/fake_pbx/fake_pbx.py): a websocket of its own
// that carries only the fake PBX's control messages, and the PBX's message log.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace e2e {

class PbxControl {
public:
    // Port and log from the environment that scripts/with-fake-pbx sets (FAKE_PBX_PORT,
    // FAKE_PBX_LOG); ok() is false without them.
    PbxControl();
    ~PbxControl();
    PbxControl(const PbxControl&) = delete;
    PbxControl& operator=(const PbxControl&) = delete;

    bool ok() const { return m_port != 0; }
    int port() const { return m_port; }
    // "ws://127.0.0.1:<port>": the PBX's address as the telephony plug-in is given it (the
    // plug-in adds the PBX's own path).
    std::wstring BaseUrl() const;

    // Sends one JSON text (UTF-16, sent as UTF-8) on the control socket, which it opens on
    // first use; false when the PBX cannot be reached.
    bool Send(const std::wstring& json);

    // Forgets the control socket without a close handshake (after a step that reset it); the
    // next Send opens a new one.
    void Drop();

    // The JSON lines of the PBX's message log, as written so far.
    std::vector<std::wstring> LogLines() const;
    // How many of the log's lines, from the given one on, hold every part.
    size_t CountLines(size_t from, std::initializer_list<const wchar_t*> parts) const;

private:
    bool Open();
    void Close();

    int m_port = 0;
    std::wstring m_log;
    void* m_session = nullptr;
    void* m_connect = nullptr;
    void* m_socket = nullptr;
};

// The fake PBX's password (tests/fake_pbx/fake_pbx.py).
const wchar_t kPbxPassword[] = L"geheim";

// The telephony plug-in's Credential Manager entries of a user: the password and the stored
// session's three parts.
extern const wchar_t* const kCredentialEntries[4];

// Points the telephony plug-in of a copy of the installed layout at the fake PBX of this
// environment with a user of the test program's own, which the PBX takes first: address and
// user in the plug-in's INI file, and of its Credential Manager entries only the password (a
// stored session of an earlier run means nothing to this PBX). The user is the program's own
// because every program of the Wine prefix shares one Credential Manager, whose entries are
// named by the user: the login test program stores and reads back the PBX's default user's
// session between its steps. False when the PBX did not take the user.
bool SetUpTelephony(PbxControl& pbx, const std::wstring& folder, const wchar_t* user);
// Drops the telephony plug-in's Credential Manager entries for the user.
void ForgetCredentials(const wchar_t* user);

// A JSON string literal of a text (quotes included).
std::wstring JsonString(const std::wstring& text);

}  // namespace e2e
