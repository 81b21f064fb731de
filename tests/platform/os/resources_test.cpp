/*
 * Tests the table of resources that stands behind the module handle NULL. An entry is added under
 * a name and a type, then read along the usual path: find, load, lock and size. The table outlives
 * a single test, so the fixture removes the entries afterwards, and the cases can reuse the same
 * names.
 */
#include "platform/os/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null pointer from the lock becomes "(none)", which keeps a resource that was not found apart
// from one that is empty. The length comes from SizeofResource, because the bytes carry no
// terminator of their own.
std::string Contents(HRSRC resource) {
    HGLOBAL loaded = LoadResource(NULL, resource);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(NULL, resource)) : std::string("(none)");
}

// Each case adds what it needs and removes it again.
class ModuleResourceTest : public testing::Test {
protected:
    void TearDown() override {
        // These are all the keys the cases add. Removing one that is not there merely returns
        // false, so each case may leave any of them out.
        PlatformRemoveResource("Boom.wav", "WAVE");
        PlatformRemoveResource("Boom.wav", "WAV");
        PlatformRemoveResource(MAKEINTRESOURCEA(101), "ICON");
    }
};

TEST_F(ModuleResourceTest, FoundByNameAndTypeIgnoringCase) {
    PlatformAddResource("Boom.wav", "WAVE", "wave bytes", 10);
    PlatformAddResource("Boom.wav", "WAV", "wav", 3);
    EXPECT_EQ(Contents(FindResourceA(NULL, "BOOM.WAV", "wave")), "wave bytes");
    EXPECT_EQ(Contents(FindResourceA(NULL, "boom.wav", "Wav")), "wav");
    // Names match as a whole: a name short of one letter finds nothing.
    EXPECT_EQ(FindResourceA(NULL, "boom.wa", "WAV"), nullptr);
    EXPECT_EQ(FindResourceA(NULL, "Boom.wav", "RIFF"), nullptr);
}

TEST_F(ModuleResourceTest, NumberedNamesAreTheirHashTexts) {
    PlatformAddResource(MAKEINTRESOURCEA(101), "ICON", "icon", 4);
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEA(101)));
    EXPECT_FALSE(IS_INTRESOURCE("101"));
    EXPECT_EQ(Contents(FindResourceA(NULL, MAKEINTRESOURCEA(101), "ICON")), "icon");
    // The number 101 and the text "#101" are the same key. Plain "101" is an ordinary name and
    // finds nothing.
    EXPECT_EQ(Contents(FindResourceA(NULL, "#101", "icon")), "icon");
    EXPECT_EQ(FindResourceA(NULL, "101", "ICON"), nullptr);
}

TEST_F(ModuleResourceTest, AddingAgainReplacesAndRemovingForgets) {
    PlatformAddResource("Boom.wav", "WAVE", "old", 3);
    // The key ignores case, so this replaces the first entry instead of adding a second one.
    PlatformAddResource("boom.WAV", "WAVE", "newer", 5);
    EXPECT_EQ(Contents(FindResourceA(NULL, "Boom.wav", "WAVE")), "newer");
    HRSRC resource = FindResourceA(NULL, "Boom.wav", "WAVE");
    EXPECT_TRUE(PlatformRemoveResource("BOOM.wav", "wave"));
    // The first removal took the entry, whatever the spelling, so the second finds none and says
    // so.
    EXPECT_FALSE(PlatformRemoveResource("Boom.wav", "WAVE"));
    EXPECT_EQ(FindResourceA(NULL, "Boom.wav", "WAVE"), nullptr);
    // A handle kept from before refers to nothing now.
    EXPECT_EQ(LoadResource(NULL, resource), nullptr);
    EXPECT_EQ(SizeofResource(NULL, resource), 0u);
}

TEST_F(ModuleResourceTest, NullsAndOtherModulesFindNothing) {
    PlatformAddResource("Boom.wav", "WAVE", "", 0);
    HRSRC empty = FindResourceA(NULL, "Boom.wav", "WAVE");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(NULL, empty), 0u);
    // An empty resource still locks to a real pointer, so null remains the sign of a missing one.
    EXPECT_NE(LockResource(LoadResource(NULL, empty)), nullptr);

    // The address of a local serves as a module handle that is not null and names no module.
    int other = 0;
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(&other), "Boom.wav", "WAVE"), nullptr);
    EXPECT_EQ(FindResourceA(NULL, NULL, "WAVE"), nullptr);
    EXPECT_EQ(FindResourceA(NULL, "Boom.wav", NULL), nullptr);
    EXPECT_EQ(LoadResource(NULL, NULL), nullptr);
    EXPECT_EQ(SizeofResource(NULL, NULL), 0u);
    EXPECT_EQ(LockResource(NULL), nullptr);
}

}  // namespace
