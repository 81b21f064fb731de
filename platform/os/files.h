// File services with Windows-style names on a POSIX file system.
//
// The engine builds paths with backslashes and treats data names case-insensitively.
// Every function here turns "\" into "/" and, where a path component does not exist
// with its exact case, uses the directory entry that matches it case-insensitively.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Translates a Windows-style path into the POSIX path that names the same entry.
// Components that exist nowhere keep the case they were given (so new files can be made).
std::string PlatformResolvePath(const char* path);

// fopen with a Windows-style path.
FILE* PlatformFOpen(const char* path, const char* mode);

// Writes the current directory (at most size - 1 characters and a terminator) and
// returns its length; returns 0 and writes an empty text when it does not fit.
uint32_t PlatformGetCurrentDirectory(char* buffer, uint32_t size);

bool PlatformFileExists(const char* path);
// The time of the file's last change, in nanoseconds since 1970; false when nothing is
// there.
bool PlatformFileTime(const char* path, int64_t* ns);
bool PlatformDirectoryExists(const char* path);
// Creates one directory; true when it exists afterwards.
bool PlatformCreateDirectory(const char* path);
// Replaces `to` with `from` in one step (both Windows-style paths).
bool PlatformRename(const char* from, const char* to);
bool PlatformRemove(const char* path);

// The names of the regular files in the folder `dir` whose names end in `suffix`,
// ignoring ASCII case: sorted by their names with a to z taken as A to Z, and names equal
// that way by their bytes, so the order is the same on every file system. Empty when the
// folder does not exist. The current directory is left alone.
std::vector<std::string> PlatformListFiles(const char* dir, const char* suffix);

// Writes what the stream buffers and has the system put the file's data on its storage;
// false when either fails.
bool PlatformSyncFile(FILE* file);

// Writing a file whole or not at all. PlatformBeginReplace creates a new temporary file
// beside `path` and opens it for writing ("wb"), or returns null when it cannot be
// created. PlatformEndReplace closes it and, when `keep` is set and every write and the
// close succeeded, puts it in the place of `path` in one step, so readers see either the
// old file or the whole new one; otherwise it removes the temporary file and leaves `path`
// as it was. It frees the handle and returns true when `path` was replaced.
struct PlatformReplace;
PlatformReplace* PlatformBeginReplace(const char* path);
FILE* PlatformReplaceStream(PlatformReplace* replace);
bool PlatformEndReplace(PlatformReplace* replace, bool keep);
