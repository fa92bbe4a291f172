#pragma once
// Flushing a folder to disk: the names made, renamed or linked in it since
// reach the disk, not only the files' contents.

#include <fcntl.h>
#include <unistd.h>

#include <string>

// The folder `folder` in the one open at `at` (AT_FDCWD: the working
// folder; "." for the open one itself). Best effort: a file system that
// cannot flush a folder leaves it as it is.
inline void FlushFolderAt(int at, const char* folder)
{
    const int fd = ::openat(at, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

inline void FlushFolder(const std::string& folder)
{
    FlushFolderAt(AT_FDCWD, folder.c_str());
}
