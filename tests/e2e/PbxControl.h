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

// The fake PBX's account (tests/fake_pbx/fake_pbx.py).
const wchar_t kPbxUser[] = L"Anna Test";
const wchar_t kPbxPassword[] = L"geheim";

// Points the telephony plug-in of a copy of the installed layout at the fake PBX of this
// environment with its account: address and user in the plug-in's INI file, and of its
// Credential Manager entries only the password (a stored session of an earlier run means
// nothing to this PBX).
void SetUpTelephony(const PbxControl& pbx, const std::wstring& folder);
// Drops the telephony plug-in's Credential Manager entries for the account.
void ForgetCredentials();

// A JSON string literal of a text (quotes included).
std::wstring JsonString(const std::wstring& text);

}  // namespace e2e
