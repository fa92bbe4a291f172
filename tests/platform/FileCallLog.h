#pragma once
// What the code under test asked of the file system, for the promises that
// leave no trace in the files themselves: which files and folders it flushed
// to disk (fsync), and which mode a file had just before its mode was set
// (fchmod). The test program's own fsync and fchmod take every call, note it
// and pass it on to the kernel unchanged.

#include <sys/types.h>

#include <string>
#include <vector>

struct TModeChange {
    std::string Path;
    mode_t Before = 0;  // the permission bits before the change
    mode_t After = 0;   // the ones asked for
};

// Forgets every call noted so far.
void ClearFileCallLog();
// The paths flushed since the log was cleared, in order.
std::vector<std::string> FlushedPaths();
// The mode changes since the log was cleared, in order.
std::vector<TModeChange> ModeChanges();
