// One running copy per project folder: a lock file holding the owner's process
// id stands in for the named mutex.
#pragma once
#include <string>

namespace k4 {

constexpr const char* kInstanceLockName = ".kestrel4.lock";

// True: go on (the lock is ours, or the other copy was ended, or it could not be
// found). False: this copy ends (the player answered No, or ending the other copy failed).
bool AcquireSingleInstance(const std::string& folder);
void ReleaseSingleInstance();

// A second copy (or the user's Ctrl+C) ends this one with SIGTERM / SIGINT: the
// signal only marks a close request, which the event pump turns into WM_CLOSE.
void InstallCloseSignal();
// True once per signal received.
bool TakeCloseSignal();

}  // namespace k4
