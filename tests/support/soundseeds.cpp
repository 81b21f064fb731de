// The seeds of the wave and music fuzz targets: valid waves of the shapes the readers
// know, and the two sox files.
#include "tests/support/bytewriter.h"
#include "tests/support/fuzzseeds.h"
#include "tests/support/wavefiles.h"

namespace {

std::vector<std::pair<std::string, Bytes>> WaveSeeds() {
    const SWaveFormat mono16 = {1, 1, 8000, 16};
    const SWaveFormat mono8 = {1, 1, 8000, 8};
    const SWaveFormat adpcm = {2, 1, 8000, 16};
    // Grows the 16 format bytes to 20: the little-endian extension size 2, then the two extra
    // bytes it counts, so the readers meet a "fmt " chunk longer than the plain PCM one.
    Bytes extra = WaveFormatBytes(adpcm);
    extra.insert(extra.end(), {2, 0, 0xF4, 0x01});
    // One entry in the list: INFO, the identifier ISFT, the size 2 and two bytes of text, 14 bytes
    // of data in all.
    const Bytes list = RiffChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 2, 0, 0, 0, 'x', 0});
    return {
        {"pcm16.wav", PcmWave(mono16, CountingBytes(64))},
        {"pcm8-odd.wav", RiffFile({RiffChunk("fmt ", WaveFormatBytes(mono8)), RiffChunk("junk", {1, 2, 3}),
                                   RiffChunk("data", CountingBytes(33))})},
        {"extra.wav", RiffFile({RiffChunk("fmt ", extra), RiffChunk("fact", {16, 0, 0, 0}), list,
                                RiffChunk("data", CountingBytes(32))})},
        {"empty-data.wav", PcmWave(mono8, {})},
        {"sox-mono16.wav", g_aSoxMono16},
        {"sox-stereo24.wav", g_aSoxStereo24},
    };
}

}  // namespace

// Puts each seed into both folders, so a full run returns 12 for the six seeds. The first failed
// write ends it with -1 and leaves the files written before it.
int WriteSoundFuzzSeeds(const std::string& strWaveDir, const std::string& strMusicDir) {
    int nWritten = 0;
    for (const auto& seed : WaveSeeds()) {
        for (const std::string& dir : {strWaveDir, strMusicDir}) {
            if (!WriteBytes(dir + "/" + seed.first, seed.second)) return -1;
            ++nWritten;
        }
    }
    return nWritten;
}
