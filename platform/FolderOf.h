#pragma once
// The folder part of a file's path.

#include <string>

// The folder that holds the file at `path`: "." for a bare name, "/" for a
// file in the root folder.
inline std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
