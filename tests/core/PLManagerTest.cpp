// Host manager registration, error reports, thread messages, run-time
// classes, the debug channel and the library frame's ordering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CObject.h"
#include "core/PLDebug.h"
#include "core/PLLibraryFrame.h"
#include "core/PLManager.h"
#include "core/PLMessages.h"
#include "image/PLImage.h"

namespace {

// Covers the parts that keep state for the whole process: the registered manager, the message box
// handler, the thread's messages and the debug sink. ManagerTest clears the first three before
// each test, and RecordBox collects in g_shown what would otherwise appear on screen. The frame
// and debug tests install Capture as the sink and compare the order of entries in g_events.
// Whatever a test installs has to be taken back, or later tests would write into these lists.
struct Shown {
    std::string text;
    std::string caption;
    unsigned int type;
};
std::vector<Shown> g_shown;

void RecordBox(const char* text, const char* caption, unsigned int type)
{
    // The texts are copied into strings, so they can be checked after the reporting call has
    // returned.
    g_shown.push_back({text, caption, type});
}

class GameManager : public PLManager {
public:
    explicit GameManager(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~GameManager() override
    {
        if (destroyed_ != nullptr)
            *destroyed_ = true;
    }

private:
    // Points at a flag outside the object, which can still be read once the object is deleted.
    bool* destroyed_;
};

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ends a registration left by an earlier test, so that every test starts without a
        // manager.
        PLManager::DestroyInstance();
        g_shown.clear();
        PLSetMessageBoxHandler(RecordBox);
        PLThreadMessage m;
        // Empties the thread's queue, since tests count the messages they find; the call returns 0
        // when none is left.
        while (PLGetThreadMessage(&m)) {
        }
    }
    void TearDown() override { PLSetMessageBoxHandler(nullptr); }
};

}  // namespace

TEST_F(ManagerTest, LastConstructedIsRegisteredAndCopiesAreNot)
{
    EXPECT_EQ(PLManager::GetInstance(), nullptr);
    GameManager first;
    GameManager second;
    EXPECT_EQ(PLManager::GetInstance(), &second);
    {
        GameManager copy(second);
        EXPECT_EQ(PLManager::GetInstance(), &second);
        copy = first;
        EXPECT_EQ(PLManager::GetInstance(), &second);
    }
    // Checked again after the block because the copy's destructor has run: destroying an
    // unregistered manager must leave the registration alone.
    EXPECT_EQ(PLManager::GetInstance(), &second);
}

TEST_F(ManagerTest, DestroyInstanceRunsTheGamesDestructorOnce)
{
    PLManager::DestroyInstance();  // nothing registered: nothing happens
    bool destroyed = false;
    // Made with new and not kept: the constructor registers it, and DestroyInstance deletes it.
    new GameManager(&destroyed);
    PLManager::DestroyInstance();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(PLManager::GetInstance(), nullptr);
    PLManager::DestroyInstance();  // must not free it again

    // Deleting the registered manager directly also ends the registration.
    PLManager* manager = new GameManager;
    delete manager;
    EXPECT_EQ(PLManager::GetInstance(), nullptr);
}

TEST_F(ManagerTest, DefaultHooksLoadNothing)
{
    GameManager manager;
    // The cast chooses the CFile overload, as a bare nullptr would fit the name overload equally
    // well.
    EXPECT_EQ(manager.LoadImage(static_cast<CFile*>(nullptr)), nullptr);
    EXPECT_EQ(manager.LoadImage("hero.pli"), nullptr);
    EXPECT_EQ(manager.LoadAnimation(static_cast<CFile*>(nullptr), nullptr), nullptr);
    EXPECT_EQ(manager.LoadAnimation("font", nullptr), nullptr);
}

TEST_F(ManagerTest, ErrorShowsATaskModalStopBox)
{
    GameManager manager;
    manager.Error("%s %d", "code", 42);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "code 42");
    EXPECT_EQ(g_shown[0].caption, "Error");
    EXPECT_EQ(g_shown[0].type, 0x2010u);
    EXPECT_EQ(PLGetThreadMessage(nullptr), 0);  // Error posts nothing
}

TEST_F(ManagerTest, FatalErrorPostsOneDestroyMessageAndReturns)
{
    GameManager manager;
    manager.FatalError("disk %s", "gone");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, "Fatal Error");
    EXPECT_EQ(g_shown[0].text, "disk gone");
    PLThreadMessage message;
    // FatalError has returned by now, so the message must already be waiting. The second read
    // below gives 0, which shows that only one was posted.
    ASSERT_EQ(PLGetThreadMessage(&message), 1);
    EXPECT_EQ(message.window, nullptr);
    EXPECT_EQ(message.message, 2u);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 0);
    EXPECT_EQ(PLGetThreadMessage(&message), 0);
}

TEST_F(ManagerTest, MessagesKeep999CharactersAndCutLongerOnes)
{
    GameManager manager;
    const std::string exact(999, 'x');
    // The text goes through "%s", so the limit is tested on the formatted result and not on the
    // format string.
    manager.Error("%s", exact.c_str());
    const std::string longer(5000, 'y');
    manager.Error("%s", longer.c_str());
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, exact);
    EXPECT_EQ(g_shown[1].text, std::string(999, 'y'));
}

TEST(CRuntimeClass, CreateObjectMakesTheRecordsClass)
{
    CRuntimeClass* record = PL_RUNTIME_CLASS(PLImage);
    EXPECT_STREQ(record->m_lpszClassName, "PLImage");
    EXPECT_EQ(record->m_wSchema, 0xFFFFu);
    EXPECT_TRUE(record->IsDerivedFrom(&CObject::classCObject));
    CObject* object = record->CreateObject();
    ASSERT_NE(object, nullptr);
    // Compares addresses: a class has one record, and its objects return that same one.
    EXPECT_EQ(object->GetRuntimeClass(), record);
    EXPECT_TRUE(object->IsKindOf(&CObject::classCObject));
    // The caller owns what CreateObject returns.
    delete object;
    // CObject's own record cannot make an object and gives null.
    EXPECT_EQ(CObject::classCObject.CreateObject(), nullptr);
}

namespace {

std::vector<std::string> g_events;

void Capture(const char* text, void*)
{
    g_events.push_back(text);
}

}  // namespace

TEST(PLLibraryFrame, ObjectsExistBeforeLoadMessageAndAfterUnloadMessage)
{
    g_events.clear();
    void* oldContext = nullptr;
    // Keeps the earlier sink together with its context, as both are needed to put it back.
    PLDebugSink old = PLSetDebugSink(Capture, nullptr, &oldContext);
    {
        // A frame of its own, apart from the process-wide Instance(), which must still be attached
        // at the end of the test.
        PLLibraryFrame frame;
        frame.Add([] { g_events.push_back("construct A"); }, [] { g_events.push_back("destroy A"); });
        frame.Add([] { g_events.push_back("construct B"); }, [] { g_events.push_back("destroy B"); });
        frame.Attach();
        frame.Attach();  // a second attach does nothing
        frame.Detach();
        frame.Detach();
    }
    PLSetDebugSink(old, oldContext);
    // Each entry appears once although Attach and Detach ran twice, and objects are destroyed in
    // the reverse of the order they were added.
    EXPECT_EQ(g_events, (std::vector<std::string>{"construct A", "construct B",
                                                  "Pallas initializing.\n",
                                                  "Pallas terminating.\n", "destroy B",
                                                  "destroy A"}));
    EXPECT_TRUE(PLLibraryFrame::Instance().IsAttached());
}

TEST(PLDebug, SinkReceivesTextsAndNullRestoresTheDefault)
{
    g_events.clear();
    PLSetDebugSink(Capture, nullptr);
    PLOutputDebugString("one\n");
    // The call returns the sink it replaces, here Capture.
    EXPECT_EQ(PLSetDebugSink(nullptr, nullptr), &Capture);
    PLOutputDebugString("two\n");  // default channel: not captured
    EXPECT_EQ(g_events, std::vector<std::string>{"one\n"});
}
