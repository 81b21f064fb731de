// The seed corpus of the fuzz targets: small valid model files of every version and the
// path files that the path creator builds from some of them; dictionary files; and the
// inputs of the parser and cache drivers (tests/support/fuzzdrivers.h), each a script of
// calls and the file they read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SFuzzSeed {
    std::string strName;
    std::vector<uint8_t> aBytes;
    // The report that the input ends with, without the location; empty for an input that
    // the reader accepts whole.
    std::string strReport;
};

std::vector<SFuzzSeed> DictionaryFuzzSeeds();
std::vector<SFuzzSeed> ParserFuzzSeeds();
std::vector<SFuzzSeed> CacheFuzzSeeds();

// Writes every seed into the subfolders model, path, dictionary, parser and cache of the
// corpus folder (made when missing). Returns the number of files written, or -1 on failure.
int WriteFuzzSeeds(const std::string& strCorpusDir);
