/*
 * Checks the COM base classes and the small runtime around them. Objects start with one reference,
 * delete themselves on the last Release and keep a live counter, which the tests read to prove
 * that nothing leaks. Creation goes from CoCreateInstance through a registered function to the
 * object's QueryInterface, and needs CoInitialize on the calling thread first.
 */
#include "platform/os/com.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/os/comtest.h"

namespace {

class ITestThing : public IUnknown {
public:
    virtual int Value() = 0;
};

// The smallest complete object: the base supplies the reference count, the IUnknown methods and
// the optional live counter, which may be null.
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
    // Points at something valid beforehand, so the check below shows that a refusal overwrites it
    // with null.
    void* other = thing;
    EXPECT_EQ(thing->QueryInterface(GUID_NULL, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    thing->Release();
}

TEST(ComObjectTest, GuidsCompareByValue) {
    const GUID a = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    GUID b = a;
    EXPECT_TRUE(a == b);
    // Just the last byte changes, so the comparison has to reach the end of Data4 to notice.
    b.Data4[7] = 0;
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == GUID_NULL);
}

}  // namespace

namespace {

// A class that the test registers: its objects count in s_nLiveThings.
std::atomic<int32_t> s_nLiveThings{0};
const CLSID CLSID_TestThing = {0x1234, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}};
const IID IID_ITestThing = {0x4321, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}};

class CRegisteredThing : public CTestThing {
public:
    CRegisteredThing() : CTestThing(&s_nLiveThings) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // Answers for its own interface and leaves other ids to the base class, which also sets
        // the pointer to null on refusal.
        if (iid != IID_ITestThing) return CTestThing::QueryInterface(iid, object);
        *object = static_cast<ITestThing*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
};

// The new object holds one reference and a successful query adds a second, so the Release leaves
// the caller with exactly one. If the query fails, the same Release drops the count to zero and
// deletes the object.
HRESULT CreateTestThing(REFIID iid, void** object) {
    CRegisteredThing* thing = new CRegisteredThing;
    const HRESULT hr = thing->QueryInterface(iid, object);
    thing->Release();
    return hr;
}

// The class is registered once for the whole suite, while the thread's COM state is forgotten
// around each test. Otherwise a CoInitialize in one test would turn the first S_OK of the next
// into S_FALSE.
class ComStartupTest : public testing::Test {
protected:
    static void SetUpTestSuite() { PlatformRegisterClass(CLSID_TestThing, CreateTestThing); }
    void SetUp() override { PlatformComForgetThread(); }
    void TearDown() override { PlatformComForgetThread(); }
};

TEST_F(ComStartupTest, FirstStartOfAThreadIsOkLaterOnesFalse) {
    EXPECT_EQ(CoInitialize(NULL), S_OK);
    EXPECT_EQ(CoInitialize(NULL), S_FALSE);
    int reserved = 0;
    EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
    // Each thread starts COM for itself.
    HRESULT other = E_FAIL;
    // The join comes before the result is read, so the two threads do not touch it at the same
    // time.
    std::thread([&other] { other = CoInitialize(NULL); }).join();
    EXPECT_EQ(other, S_OK);
}

TEST_F(ComStartupTest, CreationNeedsAStartedThread) {
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, NULL, CLSCTX_INPROC, IID_ITestThing, &object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(s_nLiveThings.load(), 0);
}

TEST_F(ComStartupTest, CreatesARegisteredClassWithTheInterfaceAskedFor) {
    CoInitialize(NULL);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, NULL, CLSCTX_INPROC, IID_ITestThing, &object), S_OK);
    ITestThing* thing = static_cast<ITestThing*>(object);
    EXPECT_EQ(thing->Value(), 7);
    EXPECT_EQ(s_nLiveThings.load(), 1);
    EXPECT_EQ(thing->Release(), 0u);
    EXPECT_EQ(s_nLiveThings.load(), 0);

    // An interface the class lacks: its own refusal, and nothing stays alive.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, NULL, CLSCTX_INPROC, GUID_NULL, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(s_nLiveThings.load(), 0);
}

TEST_F(ComStartupTest, RefusalsOfCreation) {
    CoInitialize(NULL);
    void* object = &object;
    // Any non-null outer object asks for aggregation, which is refused; the value is merely an
    // address to pass.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, outer, CLSCTX_INPROC, IID_ITestThing, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(GUID_NULL, NULL, CLSCTX_INPROC, IID_ITestThing, &object), REGDB_E_CLASSNOTREG);
    // Only in-process servers are provided.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, NULL, CLSCTX_INPROC_HANDLER, IID_ITestThing, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, NULL, CLSCTX_INPROC, IID_ITestThing, NULL), E_POINTER);
    EXPECT_EQ(s_nLiveThings.load(), 0);
}

// A second interface of an object shares its count and answers for it.
class IOtherFace : public IUnknown {
public:
    virtual int Other() = 0;
};
const IID IID_IOtherFace = {0x9999, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Offers a second interface through a member object rather than a second base class. The member
// lives inside this object, so it must share its reference count.
class CTwoFaced : public CTestThing {
public:
    explicit CTwoFaced(std::atomic<int32_t>* live) : CTestThing(live) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IOtherFace) return CTestThing::QueryInterface(iid, object);
        *object = static_cast<IOtherFace*>(&m_cOther);
        // Counts on the whole object, as the facet has no lifetime of its own.
        AddRef();
        return S_OK;
    }

private:
    class COther : public CPlatformFacet<IOtherFace> {
    public:
        // The owner is the enclosing object, which the facet's IUnknown calls lead back to.
        explicit COther(IUnknown* owner) : CPlatformFacet<IOtherFace>(owner) {}
        int Other() override { return 9; }
    } m_cOther{this};
};

TEST(ComObjectTest, FacetSharesTheReferenceCountOfItsObject) {
    std::atomic<int32_t> live{0};
    ITestThing* thing = new CTwoFaced(&live);
    void* face = nullptr;
    ASSERT_EQ(thing->QueryInterface(IID_IOtherFace, &face), S_OK);
    IOtherFace* other = static_cast<IOtherFace*>(face);
    EXPECT_EQ(other->Other(), 9);
    // The query raised the count from 1 to 2, so this leaves 1.
    EXPECT_EQ(thing->Release(), 1u);  // the facet's reference keeps the object
    EXPECT_EQ(live.load(), 1);
    void* again = &again;
    // The facet passes on the refusal of its object, null pointer included.
    EXPECT_EQ(other->QueryInterface(GUID_NULL, &again), E_NOINTERFACE);
    EXPECT_EQ(again, nullptr);
    // The last reference is dropped through the facet, and this deletes the whole object.
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(live.load(), 0);
}

}  // namespace
