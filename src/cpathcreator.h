// CPathCreator: builds path data from a model file and writes and loads path files.
//
// Build reads the walkable ground of a "BMO " model into a new CPath and runs its build;
// Write stores the grid side of a path as a "bpa" path file; Load reads one back for the
// game-side movement queries.
#pragma once

#include <cstdint>

#include "src/revision.h"

class CPath;

class CPathCreator {
public:
#if TROVANE_REVISION >= 2
    virtual ~CPathCreator() {}
#endif

    // Reads the model file (relative to the current directory) and returns a new path
    // built with an N x N grid.
    CPath* Build(const char* strName, int32_t nGridSize);

    // Writes the path file. The file is replaced only once it has been written whole; a
    // file that cannot be written is reported.
    void Write(const char* strName, const CPath* pPath);

    // Reads a path file (relative to the current directory) into a new path, or reports.
    CPath* Load(const char* strName);
};
