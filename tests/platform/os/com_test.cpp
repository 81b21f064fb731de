#include "platform/os/com.h"

#include <gtest/gtest.h>

namespace {

class ITestThing : public IUnknown {
public:
    virtual int Value() = 0;
};

class CTestThing : public CPlatformObject<ITestThing> {
public:
    explicit CTestThing(std::atomic<int32_t>* live) : CPlatformObject<ITestThing>(live) {}
    int Value() override { return 7; }
};

TEST(ComObjectTest, LastReleaseDeletesAndLiveCountFollows) {
    std::atomic<int32_t> live{0};
    ITestThing* thing = new CTestThing(&live);
    EXPECT_EQ(live.load(), 1);
    EXPECT_EQ(thing->AddRef(), 2u);
    EXPECT_EQ(thing->Release(), 1u);
    EXPECT_EQ(live.load(), 1);
    EXPECT_EQ(thing->Value(), 7);
    EXPECT_EQ(thing->Release(), 0u);
    EXPECT_EQ(live.load(), 0);
}

TEST(ComObjectTest, UnknownInterfaceIsRefusedWithNull) {
    ITestThing* thing = new CTestThing(nullptr);
    void* other = thing;
    EXPECT_EQ(thing->QueryInterface(GUID_NULL, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    thing->Release();
}

TEST(ComObjectTest, GuidsCompareByValue) {
    const GUID a = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    GUID b = a;
    EXPECT_TRUE(a == b);
    b.Data4[7] = 0;
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == GUID_NULL);
}

}  // namespace
