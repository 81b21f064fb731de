// Little-endian binary content built field by field, for the writers of test files.
// Depends on nothing but the standard library and the platform's byte-order helpers, so
// programs outside the tests (the fuzz seeds) use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds little-endian binary content field by field.
class CByteWriter {
public:
    CByteWriter& U8(uint8_t v);
    CByteWriter& U16(uint16_t v);
    CByteWriter& I32(int32_t v);
    CByteWriter& U32(uint32_t v);
    CByteWriter& F32(float v);
    // The text and its zero terminator.
    CByteWriter& Str(const std::string& text);
    // Raw bytes as given (no terminator).
    CByteWriter& Bytes(const std::vector<uint8_t>& bytes);
    CByteWriter& Bytes(const void* data, size_t size);

    const std::vector<uint8_t>& Data() const { return m_aData; }
    size_t Size() const { return m_aData.size(); }

private:
    std::vector<uint8_t> m_aData;
};

// Writes the bytes to the file, replacing it; false when it cannot be written whole.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The lengths a file of fields of these sizes is cut to for truncation tests: the start of
// every field, one byte into it and one byte before its end, in increasing order; the sum
// of the sizes goes to *total.
std::vector<size_t> FieldCuts(const std::vector<size_t>& sizes, size_t* total);
