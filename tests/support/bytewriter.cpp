/*
 * Appends values in little-endian order to one growing byte vector and writes such vectors to
 * disk. Each append returns the writer itself, so a record can be written as one chain of calls.
 * The multi-byte numbers are stored in a small array first and then go through the raw byte
 * append.
 */
#include "tests/support/bytewriter.h"

#include <cstdio>

#include "platform/littleendian.h"

CByteWriter& CByteWriter::U8(uint8_t v) {
    m_aData.push_back(v);
    return *this;
}

CByteWriter& CByteWriter::U16(uint16_t v) {
    uint8_t b[2];
    StoreLittleEndian16(b, v);
    return Bytes(b, sizeof(b));
}

CByteWriter& CByteWriter::U32(uint32_t v) {
    uint8_t b[4];
    StoreLittleEndian32(b, v);
    return Bytes(b, sizeof(b));
}

CByteWriter& CByteWriter::I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }

CByteWriter& CByteWriter::F32(float v) {
    uint8_t b[4];
    StoreLittleEndianF32(b, v);
    return Bytes(b, sizeof(b));
}

CByteWriter& CByteWriter::Str(const std::string& text) {
    m_aData.insert(m_aData.end(), text.begin(), text.end());
    m_aData.push_back(0);
    return *this;
}

CByteWriter& CByteWriter::Bytes(const std::vector<uint8_t>& bytes) {
    m_aData.insert(m_aData.end(), bytes.begin(), bytes.end());
    return *this;
}

CByteWriter& CByteWriter::Bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_aData.insert(m_aData.end(), p, p + size);
    return *this;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed before the result is combined, so a short write still closes it and a
    // failed flush counts as failure.
    return std::fclose(f) == 0 && written;
}

// Sizes 4, 1 and 2 give the cuts 0, 1, 3, 4, 5 and 6 and the total 7; candidates not above the
// last cut are dropped, which removes the duplicates of short fields.
std::vector<size_t> FieldCuts(const std::vector<size_t>& sizes, size_t* total) {
    std::vector<size_t> cuts;
    size_t start = 0;
    for (const size_t size : sizes) {
        for (size_t cut : {start, start + 1, start + size - 1})
            if (cuts.empty() || cuts.back() < cut) cuts.push_back(cut);
        start += size;
    }
    *total = start;
    return cuts;
}
