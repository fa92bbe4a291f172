#pragma once
// Flushing a folder to disk: the names made, renamed or linked in it since
// reach the disk, not only the files' contents.

#include <fcntl.h>
#include <unistd.h>

#include <string>

// Best effort: a file system that cannot flush a folder leaves it as it is.
inline void FlushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}
