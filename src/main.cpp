// trovane: builds the path file of a level from its "BMO " model.
//
//   trovane <model file> [grid size]
//
// The path file is written beside the model, its extension replaced by "bpa".
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "src/revision.h"
#include "platform/os/system.h"
#include "vorn/failreport.h"

namespace {

// The grid size: the decimal number at the start of the text, as the C library reads it
// (leading blanks and a sign allowed, anything after the digits ignored). A text without
// digits, a size below 1 (no cells, or a negative size taken as a huge unsigned one) and
// one beyond the signed 32-bit range (where the C library's conversion is undefined) are
// refused, and so is a grid whose cell tables alone would not fit in the machine's memory.
int32_t ParseGridSize(const char* strText) {
    char* pEnd = nullptr;
    errno = 0;
    const long n = std::strtol(strText, &pEnd, 10);
    if (pEnd == strText) FailReportHere("Grid size \"%s\" is not a number!", strText);
    if (n < 1) FailReportHere("Grid size \"%s\" is below 1!", strText);
    if (errno == ERANGE || n > INT32_MAX) FailReportHere("Grid size \"%s\" is above %d!", strText, INT32_MAX);
    const unsigned long long nCells = static_cast<unsigned long long>(n) * static_cast<unsigned long long>(n);
    const unsigned long long nMemory = PlatformPhysicalMemory();
    if (nMemory && nCells > nMemory / (sizeof(SGridCell) + sizeof(CExtArray<int32_t>)))
        FailReportHere("Grid size \"%s\" is too large for memory!", strText);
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

    // The arguments are echoed before the grid size is checked, so that a refused size
    // still shows the command line that was given.
#if TROVANE_REVISION >= 2
    for (int i = 0; i < argc; ++i) std::fputs(argv[i], stdout);
#endif
    const int32_t nGridSize = argc > 2 ? ParseGridSize(argv[2]) : 1;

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
