#pragma once
// What the code under test asked of the file system, for the promises that
// leave no trace in the files themselves: which files and folders it flushed
// to disk (fsync), and which mode a file had just before its mode was set
// (fchmod). The test program's own fsync and fchmod take every call, note it
// and pass it on to the kernel unchanged.
//
// The same calls, with open, write, fallocate, ftruncate and rename, also
// make trouble on demand: a call on one file fails as a disk in trouble (or
// a file system without the call) would make it fail, or a test runs what it
// likes before a call: it stops the code under test before it opens the file
// or inside a flush (after its text went in, before the file is cut or
// renamed) for as long as it likes, or kills the process there.

#include <sys/types.h>

#include <cerrno>
#include <functional>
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

// One call that fails. Calls on other files, and the calls that Pass lets
// through, go to the kernel unchanged; the fault fires once and is gone.
enum class TFileCall { Open, Write, Fsync, Rename, Fallocate, Truncate };
struct TFileFault {
    TFileCall Call = TFileCall::Write;
    // The file as /proc shows it (no links); for Open and Rename (the new
    // name) the name as given, after the folder as /proc shows it where the
    // name is relative.
    std::string Path;
    int Error = EIO;
    size_t Pass = 0;    // Write: bytes that still reach the file first; others: calls
};
// Arms the fault, in place of any armed before, in this process (and in the
// children it starts afterwards).
void InjectFault(TFileFault fault);
void ClearFault();

// Runs `hook` with the call and its path (as for TFileFault) before every
// call of this process goes to the kernel; an empty hook ends that. Calls
// that the hook makes itself do not come back to it.
void BeforeCall(std::function<void(TFileCall call, const std::string& path)> hook);
