#pragma once

// The file descriptors this process has open, to tell a question to the
// desktop that leaves its socket behind: a program that asks at every start
// and keeps what it asked through would hold a connection to a server that
// may be waiting on it.

#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

inline std::set<int> OpenDescriptors()
{
    // The listing's own descriptor is open while it is read, and gone after.
    const std::filesystem::path listing = "/proc/" + std::to_string(::getpid()) + "/fd";
    std::set<int> open;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unread;
        if (std::filesystem::read_symlink(entry.path(), unread) != listing)
            open.insert(std::stoi(entry.path().filename().string()));
    }
    return open;
}
