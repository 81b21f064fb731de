// Wave files for tests: RIFF chunks built field by field, and two files made by sox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// The fields of a "fmt " chunk after the format tag, in file order. Block alignment
// and the average byte rate follow from channels, rate and bits.
struct SWaveFormat {
    uint16_t nTag = 1;
    uint16_t nChannels = 1;
    uint32_t nRate = 48000;
    uint16_t nBits = 16;
    uint16_t BlockAlign() const { return static_cast<uint16_t>(nChannels * (nBits / 8)); }
    uint32_t BytesPerSecond() const { return nRate * BlockAlign(); }
};

// The 16 bytes of the PCM wave format.
Bytes WaveFormatBytes(const SWaveFormat& format);

// A chunk: its identifier, its size field (the size of the data unless given), the data
// and a pad byte when the data's size is odd (unless pad is false).
Bytes RiffChunk(const std::string& id, const Bytes& data, std::optional<uint32_t> size = std::nullopt,
                bool pad = true);

// A "RIFF" chunk of the form type holding the chunks in order.
Bytes RiffFile(const std::vector<Bytes>& chunks, const std::string& form = "WAVE",
               std::optional<uint32_t> size = std::nullopt);

// A wave of the format with a 16-byte "fmt " chunk and the samples as its "data".
Bytes PcmWave(const SWaveFormat& format, const Bytes& samples);

// Samples 0, 1, 2, ... (mod 256), count bytes.
Bytes CountingBytes(size_t count);

// Made by SoX 14.4.2: `sox -n -r 8000 -c 1 -b 16 mono16.wav synth 0.002 sine 440`.
// 16-bit mono PCM at 8000 Hz with a 16-byte "fmt " chunk and 32 bytes of data.
extern const Bytes g_aSoxMono16;
// Made by SoX 14.4.2: `sox -n -r 8000 -c 2 -b 24 ext24.wav synth 0.002 sine 440`.
// 24-bit stereo at 8000 Hz in a 40-byte extensible "fmt " chunk (tag 0xFFFE, 22 extra
// bytes), a "fact" chunk and 96 bytes of data.
extern const Bytes g_aSoxStereo24;
// Where the data of each begins in its file.
#define SOX_MONO16_DATA_OFFSET 44u
#define SOX_STEREO24_DATA_OFFSET 80u
