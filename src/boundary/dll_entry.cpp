// SPDX-License-Identifier: MIT
// The DLL's entry point.  The library holds nothing, so there is nothing to
// set up or release: every notice is answered with success and nothing else
// runs.  In particular the floating-point control word is not reset, as a C
// runtime's start-up code would.
extern "C" int __stdcall DllEntry(void *, unsigned long, void *) { return 1; }
