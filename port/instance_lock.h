// Single-instance guard: a named lock, held as an exclusive flock on a
// lock file named after it, in $XDG_RUNTIME_DIR (else /tmp). The lock goes
// away with the process, even after a crash.
#pragma once

// Takes the lock named name; returns a handle >= 0, or -1 when another
// process holds it (or the lock file cannot be made).
int acquireInstanceLock(const char *name);
// Releases a lock taken by acquireInstanceLock.
void releaseInstanceLock(int handle);
