/*
 * Turns an animation into bytes in one pass: header, tracks, then events, with the version
 * deciding which parts appear.
 */
#include "tests/support/banwriter.h"

#include "tests/support/bytewriter.h"

namespace {

template <size_t N>
void Floats(CByteWriter& out, const std::array<float, N>& values) {
    for (float f : values) out.F32(f);
}

template <class K>
void Keys(CByteWriter& out, const std::vector<K>& keys) {
    // The count is 16 bits wide, so a list must stay below 65536 keys.
    out.U16(static_cast<uint16_t>(keys.size()));
    for (const K& k : keys) {
        out.U16(k.nFrame);
        Floats(out, k.afValue);
    }
}

}  // namespace

std::vector<uint8_t> MakeBanFile(const SBanAnimation& animation) {
    CByteWriter out;
    const bool bDefaults = animation.nVersion >= 0x101;
    out.Bytes(animation.strMagic.data(), animation.strMagic.size());
    out.U16(animation.nVersion).U16(animation.nFrames).U16(animation.nFps);
    out.U16(animation.nTrackCount ? *animation.nTrackCount : static_cast<uint16_t>(animation.aTracks.size()));
    for (const SBanTrack& t : animation.aTracks) {
        out.Str(t.strName);
        // Each default value stands directly before the key list it belongs to; in version 0x100
        // the three lists follow one another.
        if (bDefaults) Floats(out, t.afDefaultPos);
        Keys(out, t.aPosKeys);
        if (bDefaults) Floats(out, t.afDefaultRot);
        Keys(out, t.aRotKeys);
        if (bDefaults) Floats(out, t.afDefaultScale);
        Keys(out, t.aScaleKeys);
    }
    if (animation.nVersion >= 0x102) {
        // An override changes only the number: a count of 5 over two events is still followed by
        // 16 bytes.
        out.U16(animation.nEventCount ? *animation.nEventCount : static_cast<uint16_t>(animation.aEvents.size()));
        for (const SBanEvent& e : animation.aEvents) out.U32(e.nFrame).U32(e.nValue);
    }
    return out.Data();
}

bool WriteBanFile(const std::string& strPath, const SBanAnimation& animation) {
    return WriteBytes(strPath, MakeBanFile(animation));
}
