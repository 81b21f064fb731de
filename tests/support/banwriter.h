// Writer of "BAN " animation files for tests and fuzz seeds.
//
// An animation is described as plain data (tracks with their default pose and keys,
// events) and turned into the bytes of the file for any version from 0x100 to 0x102;
// fields that a version does not have are left out. The count and magic overrides let a
// test write a file whose header lies about its contents. Depends on nothing but the
// standard library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SBanKey3 {
    uint16_t nFrame;
    std::array<float, 3> afValue;
};

struct SBanKey4 {
    uint16_t nFrame;
    std::array<float, 4> afValue;  // x, y, z, w
};

struct SBanTrack {
    std::string strName = "node";
    // The default pose, written from version 0x101 on.
    std::array<float, 3> afDefaultPos = {0.0f, 0.0f, 0.0f};
    std::array<float, 4> afDefaultRot = {0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 3> afDefaultScale = {1.0f, 1.0f, 1.0f};
    std::vector<SBanKey3> aPosKeys;
    std::vector<SBanKey4> aRotKeys;
    std::vector<SBanKey3> aScaleKeys;
};

struct SBanEvent {
    uint32_t nFrame;
    uint32_t nValue;
};

struct SBanAnimation {
    uint16_t nVersion = 0x102;
    std::string strMagic = "BAN ";  // the first four bytes, written as given
    uint16_t nFrames = 30;
    uint16_t nFps = 15;
    std::vector<SBanTrack> aTracks;
    std::vector<SBanEvent> aEvents;  // written from version 0x102 on
    // Counts written instead of the real ones.
    std::optional<uint16_t> nTrackCount;
    std::optional<uint16_t> nEventCount;
};

// The bytes of the animation file.
std::vector<uint8_t> MakeBanFile(const SBanAnimation& animation);
// Writes the animation file; false when the file cannot be written whole.
bool WriteBanFile(const std::string& strPath, const SBanAnimation& animation);
