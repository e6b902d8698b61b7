// Single-instance guard: an exclusive flock on a lock file named after the
// game's lock name, in $XDG_RUNTIME_DIR when that is a folder, else in the
// temporary folder. The lock goes away with the process, even after a
// crash.
#pragma once

// What acquireInstanceLock returns when it gives no handle.
enum {
    INSTANCE_LOCK_HELD = -1,   // another process holds the lock
    INSTANCE_LOCK_FAILED = -2, // the lock file cannot be made (errno says why)
};

// Takes the lock named name; returns a handle >= 0, INSTANCE_LOCK_HELD or
// INSTANCE_LOCK_FAILED.
int acquireInstanceLock(const char *name);
// The folder the lock file goes in: $XDG_RUNTIME_DIR when it names a
// folder (a missing one, or a file of that name, is no place for it), else
// $TMPDIR when that names one, else "/tmp".
const char *instanceLockFolder(void);
// Releases a lock taken by acquireInstanceLock.
void releaseInstanceLock(int handle);
