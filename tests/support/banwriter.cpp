#include "tests/support/banwriter.h"

#include <cstdio>
#include <cstring>

namespace {

class CBanBytes {
public:
    void U8(uint8_t v) { m_aData.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int k = 0; k < 4; ++k) U8(static_cast<uint8_t>(v >> (8 * k)));
    }
    template <size_t N>
    void Floats(const std::array<float, N>& a) {
        for (float f : a) {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof(bits));
            U32(bits);
        }
    }
    void Raw(const std::string& s) { m_aData.insert(m_aData.end(), s.begin(), s.end()); }
    template <class K>
    void Keys(const std::vector<K>& keys) {
        U16(static_cast<uint16_t>(keys.size()));
        for (const K& k : keys) {
            U16(k.nFrame);
            Floats(k.afValue);
        }
    }

    std::vector<uint8_t> m_aData;
};

}  // namespace

std::vector<uint8_t> MakeBanFile(const SBanAnimation& animation) {
    CBanBytes out;
    const bool bDefaults = animation.nVersion >= 0x101;
    out.Raw(animation.strMagic);
    out.U16(animation.nVersion);
    out.U16(animation.nFrames);
    out.U16(animation.nFps);
    out.U16(animation.nTrackCount ? *animation.nTrackCount : static_cast<uint16_t>(animation.aTracks.size()));
    for (const SBanTrack& t : animation.aTracks) {
        out.Raw(t.strName);
        out.U8(0);
        if (bDefaults) out.Floats(t.afDefaultPos);
        out.Keys(t.aPosKeys);
        if (bDefaults) out.Floats(t.afDefaultRot);
        out.Keys(t.aRotKeys);
        if (bDefaults) out.Floats(t.afDefaultScale);
        out.Keys(t.aScaleKeys);
    }
    if (animation.nVersion >= 0x102) {
        out.U16(animation.nEventCount ? *animation.nEventCount : static_cast<uint16_t>(animation.aEvents.size()));
        for (const SBanEvent& e : animation.aEvents) {
            out.U32(e.nFrame);
            out.U32(e.nValue);
        }
    }
    return out.m_aData;
}

bool WriteBanFile(const std::string& strPath, const SBanAnimation& animation) {
    const std::vector<uint8_t> bytes = MakeBanFile(animation);
    FILE* f = std::fopen(strPath.c_str(), "wb");
    if (!f) return false;
    const bool bWritten = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && bWritten;
}
