#include <windows.h>

// Helvin.dll keeps no per-process or per-thread state that needs setting up,
// so every notification is accepted.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
