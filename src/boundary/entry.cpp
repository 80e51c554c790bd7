// entry.cpp -- the DLL entry routine: the library keeps no state, so every notification is answered TRUE
// The loader passes the instance handle, the reason code and a reserved pointer; all three are ignored.
extern "C" int __stdcall DllMain(void *, unsigned long, void *) { return 1; }
