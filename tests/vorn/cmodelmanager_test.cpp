// The model manager: models shared by name and counted, released by value, and the
// models a manager is given at its start.
#include "vorn/cmodelmanager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/modelwriter.h"
#include "tests/support/patterns.h"
#include "tests/support/shaderfixtures.h"
#include "vorn/cshadermanager.h"

namespace {

// Each case starts with two model files of the same content, Tree and Rock: one root node and one
// triangle. Two pointers that differ therefore come from the key or the list, not from the file
// data.
class ModelManagerTest : public CShaderTest {
protected:
    void SetUp() override {
        CShaderTest::SetUp();
        WriteMaterial("Default", MatMaterial("Texture1"));
        ASSERT_TRUE(MakeDir(Path("Models")));
        SBmoModel model;
        model.aRoots = {SBmoNode()};
        model.aMeshes = {BmoMeshFromPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})};
        ASSERT_TRUE(WriteBmoFile(Path("Models/Tree.bmo"), model));
        ASSERT_TRUE(WriteBmoFile(Path("Models/Rock.bmo"), model));
    }
    // mkdir gives 0 only when it made the folder, so one that exists already counts as a failure.
    static bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }
};

TEST_F(ModelManagerTest, OneNameInAnyCaseSharesOneCountedModelUntilItsLastRelease) {
    CModelManager manager("Models", 0, nullptr);
    CModel* tree = manager.GetModel("Tree");
    EXPECT_STREQ(tree->m_strName, "Models\\Tree.bmo");
    EXPECT_EQ(tree->m_nRefCount, 1);
    EXPECT_EQ(manager.GetModel("TREE"), tree);
    EXPECT_EQ(tree->m_nRefCount, 2);
    CModel* rock = manager.GetModel("Rock");
    EXPECT_NE(rock, tree);
    EXPECT_EQ(manager.m_Models->m_nSize, 113u);
    EXPECT_EQ(manager.m_Models->Count(), 2u);

    // Two requests made the count 2, so this release only lowers it to 1 and tree may still be
    // read. After the next one tree dangles, which is why only the map's count is checked from
    // there on.
    manager.ReleaseModel(tree);
    EXPECT_EQ(tree->m_nRefCount, 1);
    EXPECT_EQ(manager.m_Models->Count(), 2u);
    manager.ReleaseModel(tree);
    EXPECT_EQ(manager.m_Models->Count(), 1u);
    manager.ReleaseModel(rock);
    EXPECT_EQ(manager.m_Models->Count(), 0u);
    // The shaders and vertex buffers went with the models.
    EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 0u);
    EXPECT_EQ(Resources(), 0u);
}

// The shader override is part of the key: under "Bark" the name Tree becomes
// "Models\\Tree.bmo|m:Bark", which misses the plain entry and loads a second model.
TEST_F(ModelManagerTest, AnotherShaderSetUpLoadsAModelOfItsOwn) {
    CModelManager manager("Models", 0, nullptr);
    CModel* plain = manager.GetModel("Tree");
    WriteMaterial("Bark", MatMaterial("Texture1Skin"));
    g_pcShaderMan->SetOverride("Bark");
    CModel* bark = manager.GetModel("Tree");
    EXPECT_NE(bark, plain);
    EXPECT_STREQ(bark->m_strName, "Models\\Tree.bmo|m:Bark");
    EXPECT_NE(bark->m_pMeshes[0].m_pcShader, plain->m_pMeshes[0].m_pcShader);
    EXPECT_EQ(manager.GetModel("tree"), bark);
    // With the override gone the key is the plain one again. The count is 2, from the first
    // request and this one; the requests under the override did not touch it.
    g_pcShaderMan->SetOverride(nullptr);
    EXPECT_EQ(manager.GetModel("Tree"), plain);
    EXPECT_EQ(plain->m_nRefCount, 2);
}

// Two listed models of one name: each release takes the model given, not the other.
TEST_F(ModelManagerTest, ListedModelsKeepTheirCountsAndAreReleasedByValue) {
    // The manager takes these over and deletes them, so the case must not. A count set beforehand
    // is kept, here 3, and the untouched model stays at 1.
    CModel* models[2] = {new CModel("Models\\Tree.bmo"), new CModel("Models\\Tree.bmo")};
    models[0]->m_nRefCount = 3;
    CModelManager manager("Models", 2, models);
    EXPECT_EQ(models[0]->m_nRefCount, 3);
    EXPECT_EQ(models[1]->m_nRefCount, 1);
    // The newest of the name is found.
    EXPECT_EQ(manager.GetModel("Tree"), models[1]);
    // The lookup above raised this count from 1 to 2, so it takes two releases to remove the
    // model. The name then leads to the older one, whose count goes from 3 to 4.
    manager.ReleaseModel(models[1]);
    manager.ReleaseModel(models[1]);
    ASSERT_EQ(manager.m_Models->Count(), 1u);
    EXPECT_EQ(manager.m_Models->First()->m_pValue, models[0]);
    EXPECT_EQ(manager.GetModel("Tree"), models[0]);
    EXPECT_EQ(models[0]->m_nRefCount, 4);
    // The manager deletes what it still holds.
}

TEST_F(ModelManagerTest, WhatTheManagerDoesNotHoldIsNotReleased) {
    CModelManager manager("Models", 0, nullptr);
    CModel* tree = manager.GetModel("Tree");
    CModel stranger("Models\\Rock.bmo");
#if VORN_ASSERTS
    // A death test runs its statement in a child process, so the manager here still holds tree
    // with a count of 1 afterwards.
    EXPECT_DEATH(manager.ReleaseModel(nullptr), ReportPattern("Failed hi!=NULL"));
    EXPECT_DEATH(manager.ReleaseModel(&stranger), ReportPattern("Failed hi!=NULL"));
    manager.ReleaseModel(tree);
    EXPECT_DEATH(manager.ReleaseModel(tree), ReportPattern("Failed hi!=NULL"));
#else
    // Without asserts a pointer that is not found is ignored, and neither count moves.
    manager.ReleaseModel(nullptr);
    manager.ReleaseModel(&stranger);
    EXPECT_EQ(stranger.m_nRefCount, 1);
    EXPECT_EQ(tree->m_nRefCount, 1);
    manager.ReleaseModel(tree);
    manager.ReleaseModel(tree);  // deleted already: nothing is read
#endif
    EXPECT_EQ(manager.m_Models->Count(), 0u);
}

TEST_F(ModelManagerTest, AListThatIsNotThereIsABadParameter) {
    EXPECT_DEATH(CModelManager("Models", 1, nullptr), ReportPattern("Bad parameter!"));
    CModel* models[2] = {new CModel("Models\\Tree.bmo"), nullptr};
    EXPECT_DEATH(CModelManager("Models", 2, models), ReportPattern("Bad parameter!"));
    // The constructor ended only the child process, so this model still belongs to the case.
    delete models[0];
    CModelManager none("Models", 0, nullptr);
    // A negative count is taken as an empty list, so the null list is no error, just as with 0.
    CModelManager negative("Models", -1, nullptr);
    EXPECT_EQ(negative.m_Models->Count(), 0u);
}

// The report shows the full key, with folder and extension, not the bare name that was asked for.
TEST_F(ModelManagerTest, AMissingModelIsReportedWithItsKey) {
    CModelManager manager("Models", 0, nullptr);
    EXPECT_DEATH(manager.GetModel("Bush"), ReportPattern("Failed to load model from \"Models\\Bush.bmo\"!"));
}

}  // namespace
