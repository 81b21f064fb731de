// trovane: builds the path file of a level from its "BMO " model.
//
//   trovane <model file> [grid size]
//
// The path file is written beside the model, its extension replaced by "bpa".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "vorn/failreport.h"

namespace {

// The grid has N x N cells, each with an edge range and a triangle list, and the build
// tests every cell against every boundary edge and triangle: beyond this side the grid
// would not be held by any sensible machine or finish in reasonable time.
const long s_nMaxGridSize = 1024;

int32_t ParseGridSize(const char* strText) {
    char* pEnd = nullptr;
    errno = 0;
    const long n = std::strtol(strText, &pEnd, 10);
    if (pEnd == strText || *pEnd != 0) FailReportHere("Grid size \"%s\" is not a number!", strText);
    if (n < 1) FailReportHere("Grid size \"%s\" is below 1!", strText);
    if (errno == ERANGE || n > s_nMaxGridSize)
        FailReportHere("Grid size \"%s\" is above %ld!", strText, s_nMaxGridSize);
    return static_cast<int32_t>(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Insufficient parameters", stdout);
#if TROVANE_REVISION >= 2
        std::fputs("Need File name", stdout);
#endif
        return 0;
    }

    const int32_t nGridSize = argc > 2 ? ParseGridSize(argv[2]) : 1;

#if TROVANE_REVISION >= 2
    for (int i = 0; i < argc; ++i) std::fputs(argv[i], stdout);
#endif

    CPathCreator* pcCreator = new CPathCreator;
    CPath* pPath = pcCreator->Build(argv[1], nGridSize);

    // The output name: the up to three characters after the last "." become "bpa" (a
    // longer extension keeps the rest); a name without "." gets no path file.
    const char* pDot = std::strrchr(argv[1], '.');
    if (pDot) {
        const size_t nLength = std::strlen(argv[1]);
        const size_t nDot = static_cast<size_t>(pDot - argv[1]);
        const size_t nAfter = nLength - nDot - 1;
        const size_t nReplaced = nAfter < 3 ? nAfter : 3;
        char* strOut = new char[nLength - nReplaced + 3 + 1];
        std::memcpy(strOut, argv[1], nDot + 1);
        std::memcpy(strOut + nDot + 1, "bpa", 3);
        std::strcpy(strOut + nDot + 4, argv[1] + nDot + 1 + nReplaced);
        pcCreator->Write(strOut, pPath);
        delete[] strOut;
    }

    delete pPath;
    delete pcCreator;
    return 0;
}
