// A stand-in for the optional process-start library: its result tells the caller that this
// copy ran and with which arguments.
#include <windows.h>

__declspec(dllexport) DWORD WINAPI DLL_Spawnel_StartProcess(DWORD a, DWORD b, DWORD c)
{
    return 1000 + a * 100 + b * 10 + c;
}
