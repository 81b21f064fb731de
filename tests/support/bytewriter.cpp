#include "tests/support/bytewriter.h"

#include <cstdio>
#include <cstring>

CByteWriter& CByteWriter::U8(uint8_t v) {
    m_aData.push_back(v);
    return *this;
}

CByteWriter& CByteWriter::U16(uint16_t v) {
    m_aData.push_back(static_cast<uint8_t>(v));
    m_aData.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

CByteWriter& CByteWriter::U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) m_aData.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
}

CByteWriter& CByteWriter::I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }

CByteWriter& CByteWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return U32(bits);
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
    return std::fclose(f) == 0 && written;
}
