// The collision manager: pair and floor contacts, their order and stamps, and handlers
// that change the manager while it walks.
#include "vorn/ccollisionmanager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/mathbits.h"

namespace {

struct SContact {
    const CCollidable* pWho;
    CVector3 point;
    CVector3 direction;
    float fDepth;
    const CCollidable* pOther;
};

// A collidable that registers the spheres it is given and logs what it is told. Its
// behaviour in the handlers is set by the test.
class CBall : public CCollidable {
public:
    CBall(CCollisionManager& rManager, std::vector<SContact>& rLog, uint32_t nType, uint32_t nCollide)
        : CCollidable(nType, nCollide), m_rManager(rManager), m_rLog(rLog) {}
    ~CBall() override {
        if (m_pDeleted) *m_pDeleted = true;
    }

    void RegisterBounds() override {
        ++m_nRegistered;
        if (m_pOrder) m_pOrder->push_back(m_strName + ".register");
        for (const auto& s : m_aSpheres) m_rManager.AddSphere(s.first, s.second, this);
        if (m_pRemoveOnRegister) {
            m_rManager.RemoveCollidable(m_pRemoveOnRegister);
            delete m_pRemoveOnRegister;
            m_pRemoveOnRegister = nullptr;
        }
    }

    bool OnCollision(const CVector3& point, const CVector3& direction, float fDepth, CCollidable* pOther) override {
        m_rLog.push_back({this, point, direction, fDepth, pOther});
        for (int k = 0; k < m_nAddPerContact; ++k) m_rManager.AddSphere(point, 1.0f, this);
        if (m_pKillOnContact) {
            CCollidable* pVictim = m_pKillOnContact;
            m_pKillOnContact = nullptr;
            m_rManager.RemoveCollidable(pVictim);
            delete pVictim;
        }
        if (m_bDeleteSelfOnContact) {
            const bool bAccept = m_bAccept;
            m_rManager.RemoveCollidable(this);
            delete this;
            return bAccept;
        }
        return m_bAccept;
    }

    void Update() override {
        if (m_pOrder) m_pOrder->push_back(m_strName + ".update");
        if (m_bDeleteSelfOnUpdate) {
            m_rManager.RemoveCollidable(this);
            delete this;
        }
    }

    CCollisionManager& m_rManager;
    std::vector<SContact>& m_rLog;
    std::string m_strName;
    std::vector<std::string>* m_pOrder = nullptr;
    std::vector<std::pair<CVector3, float>> m_aSpheres;
    bool m_bAccept = false;
    int m_nRegistered = 0;
    int m_nAddPerContact = 0;
    CCollidable* m_pRemoveOnRegister = nullptr;
    CCollidable* m_pKillOnContact = nullptr;
    bool m_bDeleteSelfOnContact = false;
    bool m_bDeleteSelfOnUpdate = false;
    bool* m_pDeleted = nullptr;
};

class CollisionManagerTest : public testing::Test {
protected:
    void TearDown() override {
        for (CBall* p : m_apOwned) delete p;
    }
    // A ball the fixture deletes (unless the test deletes it first and takes it out).
    CBall* Ball(uint32_t nType, uint32_t nCollide, const std::string& strName = "") {
        CBall* p = new CBall(m_cManager, m_aLog, nType, nCollide);
        p->m_strName = strName;
        p->m_pOrder = &m_aOrder;
        m_apOwned.push_back(p);
        return p;
    }
    CBall* Unowned(uint32_t nType, uint32_t nCollide) {
        CBall* p = Ball(nType, nCollide);
        m_apOwned.pop_back();
        return p;
    }
    // Adds the collidables so that the list, and with it the spheres, come in this order
    // (the list is newest first).
    void AddInOrder(std::initializer_list<CBall*> apBalls) {
        for (auto it = std::rbegin(apBalls); it != std::rend(apBalls); ++it) m_cManager.AddCollidable(*it);
    }
    void Frame() {
        m_cManager.BeginFrame();
        m_cManager.Resolve();
    }

    CCollisionManager m_cManager;
    std::vector<SContact> m_aLog;
    std::vector<std::string> m_aOrder;
    std::vector<CBall*> m_apOwned;
};

TEST_F(CollisionManagerTest, TwoSphereScenes) {
    const struct {
        const char* what;
        CVector3 ca;
        float ra;
        uint32_t nTypeA, nCollideA;
        CVector3 cb;
        float rb;
        uint32_t nTypeB, nCollideB;
        bool bSameOwner;
        int nCalls;  // 0 none, 1 a only, 2 b only, 3 both
        CVector3 point, direction;
        float fDepth;
    } cases[] = {
        {"same owner", CVector3(0, 0, 0), 1, 2, 2, CVector3(1, 0, 0), 1, 2, 2, true, 0, {}, {}, 0},
        {"touching", CVector3(0, 0, 0), 1, 2, 2, CVector3(3, 0, 0), 2, 2, 2, false, 0, {}, {}, 0},
        {"one unit closer", CVector3(0, 0, 0), 1, 2, 2, CVector3(2, 0, 0), 2, 2, 2, false, 3, CVector3(1, 0, 0),
         CVector3(1, 0, 0), 0.5f},
        {"equal centres", CVector3(1, 2, 3), 1, 2, 2, CVector3(1, 2, 3), 2, 2, 2, false, 3, CVector3(1, 2, 3),
         CVector3(0, 0, 0), (1.0f + 2.0f) / 2},
        {"only a wants b", CVector3(0, 0, 0), 1, 4, 8, CVector3(0, 1, 0), 1, 8, 2, false, 1, CVector3(0, 0.5f, 0),
         CVector3(0, 0.5f, 0), 0.5f},
        {"only b wants a", CVector3(0, 0, 0), 1, 4, 2, CVector3(0, 1, 0), 1, 8, 4, false, 2, CVector3(0, 0.5f, 0),
         CVector3(0, 0.5f, 0), 0.5f},
        {"neither wants the other", CVector3(0, 0, 0), 1, 4, 2, CVector3(0, 1, 0), 1, 8, 16, false, 0, {}, {}, 0},
        {"not normalised", CVector3(0, 0, 0), 3, 2, 2, CVector3(0, 0, 4), 3, 2, 2, false, 3, CVector3(0, 0, 2),
         CVector3(0, 0, 2), (6.0f - 4.0f) / 2},
    };
    for (const auto& c : cases) {
        m_aLog.clear();
        CCollisionManager manager;
        CBall a(manager, m_aLog, c.nTypeA, c.nCollideA);
        CBall b(manager, m_aLog, c.nTypeB, c.nCollideB);
        a.m_aSpheres = {{c.ca, c.ra}};
        (c.bSameOwner ? a : b).m_aSpheres.push_back({c.cb, c.rb});
        manager.AddCollidable(&a);
        manager.AddCollidable(&b);
        manager.BeginFrame();
        // a registered first: b was added last and is called first.
        ASSERT_EQ(manager.m_arrSpheres.Count(), 2u) << c.what;
        if (!c.bSameOwner) {
            EXPECT_EQ(manager.m_arrSpheres[0].m_pOwner, &b) << c.what;
            // Put a's sphere first, so that a is sphere A.
            std::swap(manager.m_arrSpheres[0], manager.m_arrSpheres[1]);
        }
        manager.Resolve();
        const size_t nExpected = (c.nCalls & 1 ? 1 : 0) + (c.nCalls & 2 ? 1 : 0);
        ASSERT_EQ(m_aLog.size(), nExpected) << c.what;
        size_t k = 0;
        if (c.nCalls & 1) {
            EXPECT_EQ(m_aLog[k].pWho, &a) << c.what;
            EXPECT_EQ(m_aLog[k].pOther, &b) << c.what;
            ExpectBits(m_aLog[k].point, c.point, c.what);
            ExpectBits(m_aLog[k].direction, c.direction, c.what);
            EXPECT_EQ(m_aLog[k].fDepth, c.fDepth) << c.what;
            ++k;
        }
        if (c.nCalls & 2) {
            EXPECT_EQ(m_aLog[k].pWho, &b) << c.what;
            EXPECT_EQ(m_aLog[k].pOther, &a) << c.what;
            ExpectBits(m_aLog[k].point, c.point, c.what);
            ExpectBits(m_aLog[k].direction, -c.direction, c.what);
            EXPECT_EQ(m_aLog[k].fDepth, c.fDepth) << c.what;
        }
    }
}

TEST_F(CollisionManagerTest, PairsOfEachSphereThenItsFloor) {
    // Three overlapping spheres, registered as 0, 1, 2, all standing on their floors.
    CBall* apBalls[3];
    for (int k = 2; k >= 0; --k) {
        apBalls[k] = Ball(3, 3);
        apBalls[k]->m_aSpheres = {{CVector3(static_cast<float>(k), 0, 0.5f), 1.5f}};
        apBalls[k]->m_fFloorHeight = 0;
        m_cManager.AddCollidable(apBalls[k]);
    }
    Frame();
    const struct {
        int nWho, nOther;  // -1: the floor
    } expected[] = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {0, -1}, {1, 2}, {2, 1}, {1, -1}, {2, -1}};
    ASSERT_EQ(m_aLog.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t k = 0; k < m_aLog.size(); ++k) {
        EXPECT_EQ(m_aLog[k].pWho, apBalls[expected[k].nWho]) << k;
        const CCollidable* pOther =
            expected[k].nOther < 0 ? static_cast<CCollidable*>(g_pcFloor) : apBalls[expected[k].nOther];
        EXPECT_EQ(m_aLog[k].pOther, pOther) << k;
    }
    // The floor contact: the centre, straight down, the centre's height above the floor.
    ExpectBits(m_aLog[4].point, CVector3(0, 0, 0.5f), "floor point");
    ExpectBits(m_aLog[4].direction, CVector3(0, 0, -1), "floor direction");
    EXPECT_EQ(m_aLog[4].fDepth, 0.5f);
}

TEST_F(CollisionManagerTest, AcceptedContactStampsForTheFrameButNotTheFloor) {
    CBall* a = Ball(1 << 1, 0xFF);
    CBall* b = Ball(1 << 2, 0);
    CBall* c = Ball(1 << 3, 0);
    a->m_aSpheres = {{CVector3(0, 0, 1), 1}};
    b->m_aSpheres = {{CVector3(1, 0, 1), 1}};
    c->m_aSpheres = {{CVector3(-1, 0, 1), 1}};
    a->m_fFloorHeight = 0;  // the lowest point exactly at the floor
    AddInOrder({a, b, c});

    a->m_bAccept = false;  // open: told of b and of c, then the floor
    Frame();
    ASSERT_EQ(m_aLog.size(), 3u);
    EXPECT_EQ(m_aLog[0].pOther, b);
    EXPECT_EQ(m_aLog[1].pOther, c);
    EXPECT_EQ(m_aLog[2].pOther, g_pcFloor);
    EXPECT_EQ(m_aLog[2].fDepth, 1.0f);

    a->m_bAccept = true;  // stamped after b: c is not told, the floor still is
    m_aLog.clear();
    Frame();
    ASSERT_EQ(m_aLog.size(), 2u);
    EXPECT_EQ(m_aLog[0].pOther, b);
    EXPECT_EQ(m_aLog[1].pOther, g_pcFloor);
    EXPECT_EQ(a->m_nStamp, g_nCollisionFrame);

    // The stamp lapses with the next frame.
    m_aLog.clear();
    Frame();
    EXPECT_EQ(m_aLog.size(), 2u);
}

TEST_F(CollisionManagerTest, AcceptedContactStampsTheSecondSideToo) {
    // b is the second sphere of both pairs and the only one that wants the other.
    CBall* x = Ball(1 << 1, 0);
    CBall* y = Ball(1 << 2, 0);
    CBall* b = Ball(1 << 3, 0xFE);
    x->m_aSpheres = {{CVector3(-1, 0, 0), 1}};
    y->m_aSpheres = {{CVector3(1, 0, 0), 1}};
    b->m_aSpheres = {{CVector3(0, 0, 0), 1}};
    AddInOrder({x, y, b});

    b->m_bAccept = false;  // open: told of x and of y
    Frame();
    ASSERT_EQ(m_aLog.size(), 2u);
    EXPECT_EQ(m_aLog[0].pOther, x);
    EXPECT_EQ(m_aLog[1].pOther, y);

    b->m_bAccept = true;  // stamped by the pair with x: not told of y
    m_aLog.clear();
    Frame();
    ASSERT_EQ(m_aLog.size(), 1u);
    EXPECT_EQ(m_aLog[0].pWho, b);
    EXPECT_EQ(m_aLog[0].pOther, x);
    EXPECT_EQ(b->m_nStamp, g_nCollisionFrame);
}

TEST_F(CollisionManagerTest, FloorContactNeedsBitZeroAndAFloorReached) {
    const struct {
        uint32_t nCollide;
        float fFloor;
        float fZ;
        bool bContact;
    } cases[] = {
        {1, 0, 1, true},       {1, 0, 1.0001f, false}, {1, 0.5f, 1, true}, {0xFE, 5, 1, false},
        {1, -1e10f, 0, false},  // never set
    };
    for (const auto& c : cases) {
        m_aLog.clear();
        CBall* p = Ball(1, c.nCollide);
        p->m_fFloorHeight = c.fFloor;
        p->m_aSpheres = {{CVector3(0, 0, c.fZ), 1}};
        m_cManager.AddCollidable(p);
        Frame();
        m_cManager.RemoveCollidable(p);
        EXPECT_EQ(m_aLog.size(), c.bContact ? 1u : 0u) << c.nCollide << " " << c.fFloor << " " << c.fZ;
        if (c.bContact && !m_aLog.empty()) {
            EXPECT_EQ(m_aLog[0].fDepth, c.fZ - c.fFloor);
        }
    }
}

TEST_F(CollisionManagerTest, ListIsNewestFirstWithDuplicatesAndTheCounterAdvances) {
    CBall* a = Ball(1, 0, "a");
    CBall* b = Ball(1, 0, "b");
    m_cManager.AddCollidable(a);
    m_cManager.AddCollidable(b);
    m_cManager.AddCollidable(a);
    const uint32_t nFrame = g_nCollisionFrame;
    m_cManager.BeginFrame();
    m_cManager.UpdateCollidables();
    EXPECT_EQ(g_nCollisionFrame, nFrame + 1);
    EXPECT_EQ(m_aOrder, std::vector<std::string>({"a.register", "b.register", "a.register", "a.update", "b.update",
                                                  "a.update"}));
    // Removal takes the first entry from the head; a collidable not listed changes nothing.
    m_cManager.RemoveCollidable(a);
    m_cManager.RemoveCollidable(Ball(1, 0, "c"));
    m_aOrder.clear();
    m_cManager.UpdateCollidables();
    EXPECT_EQ(m_aOrder, std::vector<std::string>({"b.update", "a.update"}));
    EXPECT_EQ(m_cManager.m_lstCollidables.Count(), 2u);
}

TEST_F(CollisionManagerTest, SpheresKeepTheirOwnerWhileAnEntryStillHoldsIt) {
    CBall* a = Ball(2, 2);
    CBall* b = Ball(2, 2);
    a->m_aSpheres = {{CVector3(0, 0, 0), 1}};
    b->m_aSpheres = {{CVector3(1, 0, 0), 1}};
    // Listed twice, a registers two spheres: a, a, b.
    AddInOrder({a, a, b});
    m_cManager.BeginFrame();
    ASSERT_EQ(m_cManager.m_arrSpheres.Count(), 3u);
    // One entry goes; the other still holds a, so its spheres stay in the frame.
    m_cManager.RemoveCollidable(a);
    m_cManager.Resolve();
    EXPECT_EQ(m_aLog.size(), 4u);  // a and b for each of a's two spheres
    // The last entry goes: the spheres are skipped.
    m_cManager.RemoveCollidable(a);
    m_aLog.clear();
    m_cManager.Resolve();
    EXPECT_EQ(m_aLog.size(), 0u);
    EXPECT_EQ(m_cManager.m_arrSpheres[0].m_pOwner, nullptr);
    EXPECT_EQ(m_cManager.m_arrSpheres[1].m_pOwner, nullptr);
    EXPECT_EQ(m_cManager.m_arrSpheres[2].m_pOwner, b);
}

TEST_F(CollisionManagerTest, SpheresAddedDuringResolveWaitForTheNextOne) {
    CBall* a = Ball(2, 2);
    CBall* b = Ball(2, 2);
    a->m_aSpheres = {{CVector3(0, 0, 0), 1}};
    b->m_aSpheres = {{CVector3(1, 0, 0), 1}};
    a->m_nAddPerContact = 1;  // every contact adds a sphere that overlaps both
    b->m_nAddPerContact = 1;
    m_cManager.AddCollidable(a);
    m_cManager.AddCollidable(b);
    Frame();
    EXPECT_EQ(m_aLog.size(), 2u);
    EXPECT_EQ(m_cManager.m_arrSpheres.Count(), 4u);
    // They take part in the next Resolve (and add more, which wait again).
    m_aLog.clear();
    m_cManager.Resolve();
    EXPECT_GT(m_aLog.size(), 2u);
    EXPECT_EQ(m_cManager.m_arrSpheres.Count(), 4u + m_aLog.size());
}

TEST_F(CollisionManagerTest, HandlerAddingManySpheresLeavesTheFloorTestItsOwnSphere) {
    CBall* a = Ball(2, 3);
    CBall* b = Ball(2, 2);
    a->m_aSpheres = {{CVector3(5, 6, 0.25f), 1}};
    b->m_aSpheres = {{CVector3(5, 6, 1), 1}};
    a->m_fFloorHeight = 0;
    a->m_nAddPerContact = 100;  // the sphere list moves several times
    AddInOrder({a, b});
    Frame();
    ASSERT_EQ(m_aLog.size(), 3u);
    EXPECT_EQ(m_aLog[2].pOther, g_pcFloor);
    ExpectBits(m_aLog[2].point, CVector3(5, 6, 0.25f), "floor point");
    EXPECT_EQ(m_aLog[2].fDepth, 0.25f);
}

TEST_F(CollisionManagerTest, CollidableThatDeletesItselfInUpdate) {
    CBall* a = Ball(1, 0, "a");
    CBall* b = Unowned(1, 0);
    b->m_strName = "b";
    CBall* c = Ball(1, 0, "c");
    bool bDeleted = false;
    b->m_pDeleted = &bDeleted;
    b->m_bDeleteSelfOnUpdate = true;
    AddInOrder({c, b, a});
    m_cManager.UpdateCollidables();
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(m_aOrder, std::vector<std::string>({"c.update", "b.update", "a.update"}));
    EXPECT_EQ(m_cManager.m_lstCollidables.Count(), 2u);
    m_aOrder.clear();
    m_cManager.UpdateCollidables();
    EXPECT_EQ(m_aOrder, std::vector<std::string>({"c.update", "a.update"}));
}

TEST_F(CollisionManagerTest, RegisterBoundsRemovingTheNextCollidable) {
    CBall* a = Ball(1, 0, "a");
    CBall* b = Unowned(1, 0);
    b->m_strName = "b";
    b->m_aSpheres = {{CVector3(0, 0, 0), 1}};
    CBall* c = Ball(1, 0, "c");
    AddInOrder({c, b, a});
    c->m_pRemoveOnRegister = b;  // removed and deleted before its turn
    m_cManager.BeginFrame();
    EXPECT_EQ(m_aOrder, std::vector<std::string>({"c.register", "a.register"}));
    EXPECT_EQ(m_cManager.m_lstCollidables.Count(), 2u);
    EXPECT_EQ(m_cManager.m_arrSpheres.Count(), 0u);
}

TEST_F(CollisionManagerTest, HandlerDeletingTheOtherCollidable) {
    // a, b and c overlap; a's handler deletes b, whose spheres are then skipped.
    CBall* a = Ball(2, 3);
    CBall* b = Unowned(2, 3);
    CBall* c = Ball(2, 3);
    a->m_aSpheres = {{CVector3(0, 0, 0), 1}};
    b->m_aSpheres = {{CVector3(1, 0, 0), 1}, {CVector3(1, 1, 0), 1}};
    c->m_aSpheres = {{CVector3(0, 1, 0), 1}};
    b->m_fFloorHeight = 10;
    a->m_pKillOnContact = b;
    AddInOrder({a, b, c});
    Frame();
    // a is told of b (and deletes it); b is not told; a goes on with c; c's floor is unset.
    ASSERT_EQ(m_aLog.size(), 3u);
    EXPECT_EQ(m_aLog[0].pWho, a);
    EXPECT_EQ(m_aLog[1].pWho, a);
    EXPECT_EQ(m_aLog[1].pOther, c);
    EXPECT_EQ(m_aLog[2].pWho, c);
    EXPECT_EQ(m_cManager.m_arrSpheres[1].m_pOwner, nullptr);
    EXPECT_EQ(m_cManager.m_arrSpheres[2].m_pOwner, nullptr);
}

TEST_F(CollisionManagerTest, HandlerDeletingItselfEndsItsRow) {
    CBall* a = Unowned(2, 3);
    CBall* b = Ball(2, 2);
    CBall* c = Ball(2, 2);
    a->m_aSpheres = {{CVector3(0, 0, 0), 1}};
    b->m_aSpheres = {{CVector3(1, 0, 0), 1}};
    c->m_aSpheres = {{CVector3(0, 1, 0), 1}};
    a->m_fFloorHeight = 10;
    a->m_bDeleteSelfOnContact = true;
    AddInOrder({a, b, c});
    Frame();
    // a's first contact deletes it: b is not told of the dead a, nor is c, and a gets
    // no floor test; b and c still meet.
    ASSERT_EQ(m_aLog.size(), 3u);
    EXPECT_EQ(m_aLog[0].pWho, a);
    EXPECT_EQ(m_aLog[1].pWho, b);
    EXPECT_EQ(m_aLog[1].pOther, c);
    EXPECT_EQ(m_aLog[2].pWho, c);
    EXPECT_EQ(m_cManager.m_lstCollidables.Count(), 2u);
}

TEST_F(CollisionManagerTest, OneFloorWhileAnyManagerLives) {
    CFloor* pFloor = g_pcFloor;
    ASSERT_NE(pFloor, nullptr);
    EXPECT_EQ(pFloor->m_nTypeMask, 1u);
    EXPECT_EQ(pFloor->m_nCollideMask, 0u);
    EXPECT_TRUE(pFloor->OnCollision(CVector3(0, 0, 0), CVector3(0, 0, -1), 1, nullptr));
    {
        CCollisionManager second;
        EXPECT_EQ(g_pcFloor, pFloor);
    }
    EXPECT_EQ(g_pcFloor, pFloor);
    CCollisionManager* pThird = new CCollisionManager();
    delete pThird;
    EXPECT_EQ(g_pcFloor, pFloor);
}

TEST(CollisionManagerLifetime, LastManagerDeletesTheFloor) {
    ASSERT_EQ(g_pcFloor, nullptr);
    CCollisionManager* pFirst = new CCollisionManager();
    EXPECT_EQ(pFirst->m_arrSpheres.m_nGrow, 20u);
    CCollisionManager* pSecond = new CCollisionManager();
    delete pFirst;
    EXPECT_NE(g_pcFloor, nullptr);
    delete pSecond;
    EXPECT_EQ(g_pcFloor, nullptr);
}

TEST(CollisionManagerLifetime, CollidablesAreDeletedThroughTheBase) {
    CCollisionManager manager;
    std::vector<SContact> log;
    bool bDeleted = false;
    CCollidable* p = new CBall(manager, log, 1, 2);
    static_cast<CBall*>(p)->m_pDeleted = &bDeleted;
    EXPECT_EQ(p->m_nStamp, 0u);
    EXPECT_EQ(p->m_fFloorHeight, -1e10f);
    delete p;
    EXPECT_TRUE(bDeleted);
}

TEST_F(CollisionManagerTest, BoxesFromACornerAndThreeEdges) {
    CBall* a = Ball(1, 0);
    m_cManager.AddBox(CVector3(1, 1, 1), CVector3(2, 0, 0), CVector3(0, 0, 4), CVector3(0, -3, 0), a);
    ASSERT_EQ(m_cManager.m_arrBoxes.Count(), 1u);
    const SCollisionBox& box = m_cManager.m_arrBoxes[0];
    ExpectBits(box.m_vCenter, CVector3(2, -0.5f, 3), "centre");
    ExpectBits(box.m_avAxes[0], CVector3(1, 0, 0), "axis 0");
    ExpectBits(box.m_avAxes[1], CVector3(0, 0, 1), "axis 1");
    ExpectBits(box.m_avAxes[2], CVector3(0, -1, 0), "axis 2");
    ExpectBits(box.m_vHalfLengths, CVector3(1, 2, 1.5f), "half lengths");
    EXPECT_EQ(box.m_pOwner, a);
    // Removing the owner clears it; a frame empties the list.
    m_cManager.AddCollidable(a);
    m_cManager.RemoveCollidable(a);
    EXPECT_EQ(m_cManager.m_arrBoxes[0].m_pOwner, nullptr);
    m_cManager.BeginFrame();
    EXPECT_EQ(m_cManager.m_arrBoxes.Count(), 0u);
}

TEST(CollisionManagerDeathTest, BoxEdgeOfLengthZeroIsReported) {
    CScopedConsole console;
    CCollisionManager manager;
    EXPECT_DEATH(manager.AddBox(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 0, 0), CVector3(0, 0, 1), nullptr),
                 "ccollisionmanager\\.cpp:[0-9]+> *\n");
}

}  // namespace
