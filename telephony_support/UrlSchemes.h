// The dial-link URL schemes callto, tel, sugartel and corvall in the current user's registry.
#pragma once

#include <windows.h>

// Makes the handler program the owner of the four schemes (a bare name is looked for beside
// the running program); an empty or null handler puts back the owners saved by an earlier
// call in this process, and leaves alone the schemes this process never registered. The
// restore leaves each scheme as the registration found it: values whole with their types,
// and what was missing (a value, a key, the scheme) deleted again.
void RegisterUrlProtocols(const wchar_t* handler);
// One scheme's values; the saved texts (capacity 259 each, or null) receive the previous
// values on install and are written back on restore (an empty path).
void RegisterUrlProtocol(HKEY root, const wchar_t* schemeKey, const wchar_t* handlerPath, wchar_t* savedIcon,
                         wchar_t* savedCommand);
void DisableLyncProtocolHandlers(DWORD value);
