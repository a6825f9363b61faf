/*
 * Checks how scenes are created, updated, switched and deleted, mostly by comparing a shared list
 * of events with the expected order. SetUp runs the shell reset first and then registers a probe
 * factory for each scene type, so that SwitchScene and Frame leave their trace in the list. The
 * menu tests reset the scene manager once more to work with the placeholder scenes. Drawing, input
 * and presenting are observed through lambdas put into g_frameHooks.
 */
#include <string>
#include <vector>

#include "base/guarded.h"
#include "fixture.h"

using namespace k4;

namespace {

std::vector<std::string> g_events;

// Each entry is a step and the type number, such as "new4" or "del4", so one list shows both what
// happened and in which order.
class cProbeScene : public cScene {
 public:
  explicit cProbeScene(int type) : m_type(type) { g_events.push_back("new" + std::to_string(type)); }
  ~cProbeScene() override { g_events.push_back("del" + std::to_string(m_type)); }
  void Update() override { g_events.push_back("upd" + std::to_string(m_type)); }
  int m_type;
};

class SceneTest : public k4test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_events.clear();
    // This has to follow the base SetUp, whose ResetSceneManager puts the placeholder scenes back.
    for (int t = 0; t < SCENE_COUNT; ++t) SetSceneFactory(t, [](int type) { return new cProbeScene(type); });
    g_SceneManager.nFrameRate = 60;
    g_SceneManager.nFadeStep = 10;
    g_run.bHeadless = true;
  }
};

TEST_F(SceneTest, RequestingTheLiveTypeDoesNotRecreateIt) {
  SwitchScene(SCENE_TITLE);
  cScene* first = g_SceneManager.apScene[0];
  SwitchScene(SCENE_TITLE);
  EXPECT_EQ(first, g_SceneManager.apScene[0]);
  // The pointer alone could match if a new scene got the old address; the single entry rules out a
  // delete and a second creation.
  EXPECT_EQ(g_events, (std::vector<std::string>{"new0"}));
  EXPECT_EQ(first->nState, -1);
}

TEST_F(SceneTest, SwitchDeletesOtherScenesInFixedOrderAndKeepsOne) {
  // Fill every slot by hand, then ask for the options scene.
  for (int t = 0; t < SCENE_COUNT; ++t) g_SceneManager.apScene[static_cast<size_t>(t)] = new cProbeScene(t);
  g_events.clear();
  SwitchScene(SCENE_OPTIONS);
  // Type 5 is missing because its slot was filled and is the one asked for: it is neither deleted
  // nor created again. Type 2 goes before type 1.
  EXPECT_EQ(g_events, (std::vector<std::string>{"del0", "del2", "del1", "del3", "del4"}));
  int live = 0;
  for (cScene* s : g_SceneManager.apScene) live += s != nullptr;
  EXPECT_EQ(live, 1);
}

TEST_F(SceneTest, DestroyAllDeletesTheStageLast) {
  for (int t = 0; t < SCENE_COUNT; ++t) g_SceneManager.apScene[static_cast<size_t>(t)] = new cProbeScene(t);
  g_events.clear();
  DestroyAllScenes();
  // The stage is type 4 and goes after type 5. Types 1 and 2 go in number order here, unlike in a
  // switch.
  EXPECT_EQ(g_events, (std::vector<std::string>{"del0", "del1", "del2", "del3", "del5", "del4"}));
}

TEST_F(SceneTest, TypeAboveFiveDeletesEverythingAndCreatesNothing) {
  SwitchScene(SCENE_STAGE);
  // The slots end at type 5, so 6 matches none of them and the live stage is deleted without a
  // successor.
  SwitchScene(6);
  EXPECT_EQ(g_events, (std::vector<std::string>{"new4", "del4"}));
}

TEST_F(SceneTest, StageIsPublishedAndWithdrawn) {
  // A non-null marker that is never dereferenced: the nullptr at the end can then come only from
  // the hook.
  cScene* published = reinterpret_cast<cScene*>(1);
  g_frameHooks.publishStage = [&](cScene* s) { published = s; };
  SwitchScene(SCENE_STAGE);
  EXPECT_EQ(published, g_SceneManager.apScene[SCENE_STAGE]);
  SwitchScene(SCENE_TITLE);
  EXPECT_EQ(published, nullptr);
}

TEST_F(SceneTest, FrameCreatesRunsAndPresentsInOrder) {
  std::vector<std::string>& ev = g_events;
  g_frameHooks.readInput = [&] { ev.push_back("input"); };
  g_frameHooks.present = [&](int fps) {
    ev.push_back("present" + std::to_string(fps));
    return true;
  };
  ASSERT_TRUE(Frame());
  // Input is read before the scene is created, and a new scene gets its first update in the same
  // frame.
  EXPECT_EQ(ev, (std::vector<std::string>{"input", "new0", "upd0", "present60"}));
}

TEST_F(SceneTest, ThrownTextWhileSwitchingClosesButTheFrameGoesOn) {
  // The return type must be written out, since a lambda that only throws would be deduced to
  // return void.
  SetSceneFactory(SCENE_TITLE, [](int) -> cScene* { throw "no title"; });
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(DrainFor(WM_CLOSE));
}

// Only the size counts here; it appears as 76 in the error line.
struct cRecord76 {
  char bytes[76];
};

TEST_F(SceneTest, EmptyContainerFaultInUpdateEndsTheFrameLoopInOrder) {
  class cFaulty : public cScene {
   public:
    void Update() override {
      cGuardedVector<cRecord76> empty;
      (void)empty[2];
    }
  };
  SetSceneFactory(SCENE_TITLE, [](int) { return new cFaulty; });
  // An error raised in Update makes Frame return false, while text thrown during a switch lets the
  // frame finish with true.
  EXPECT_FALSE(Frame());
  EXPECT_NE(Report().find("err V[2] ( 0 , 76 )\n"), std::string::npos);
  EXPECT_TRUE(DrainFor(WM_CLOSE));
}

TEST_F(SceneTest, MenuSceneFadesInForTenFramesThenReachesItsMenu) {
  ResetSceneManager();  // placeholder scenes
  g_SceneManager.nFrameRate = 60;
  g_SceneManager.nFadeStep = 10;
  std::vector<double> thetas;
  g_frameHooks.fadeDraw = [&](bool in, double theta, bool, const cFadeArgs&) {
    if (in) thetas.push_back(theta);
  };
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Frame());
  // A step of 10 draws the angles 0, 10 and so on up to 90, which makes ten frames and not nine.
  EXPECT_EQ(thetas.size(), 10u);
  EXPECT_EQ(thetas.front(), 0.0);
  EXPECT_EQ(thetas.back(), 90.0);
  EXPECT_EQ(g_SceneManager.apScene[0]->nState, 1);
}

TEST_F(SceneTest, MenuSceneLeaveSwitchesAfterTheFadeOut) {
  ResetSceneManager();
  g_SceneManager.nFadeStep = 10;
  bool cleared = false, cursorReset = false;
  g_frameHooks.clearToColor16 = [&] { cleared = true; };
  g_frameHooks.resetMenuCursor = [&] { cursorReset = true; };
  for (int i = 0; i < 10; ++i) Frame();
  auto* title = static_cast<cMenuScene*>(g_SceneManager.apScene[0]);
  title->LeaveTo(SCENE_OPTIONS);
  // The fade-out also takes ten frames; the scene number must hold through the first nine and
  // change in the tenth.
  for (int i = 0; i < 9; ++i) {
    Frame();
    ASSERT_EQ(g_SceneManager.nScene, SCENE_TITLE) << "frame " << i;
  }
  Frame();
  EXPECT_EQ(g_SceneManager.nScene, SCENE_OPTIONS);
  EXPECT_EQ(g_SceneManager.nPrevScene, SCENE_TITLE);
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(cursorReset);
  // The tenth frame changed only the scene number. The next one deletes the title and creates the
  // options scene.
  Frame();
  EXPECT_EQ(g_SceneManager.apScene[0], nullptr);
  EXPECT_NE(g_SceneManager.apScene[SCENE_OPTIONS], nullptr);
}

TEST_F(SceneTest, ShowFpsDrawsAtItsPlaceAndFont) {
  struct {
    int showFps;
    int x, y;
    bool small;
    bool drawn;
  } cases[] = {{0, 0, 0, false, false}, {1, 495, 463, false, true}, {2, 549, 469, true, true}};
  for (const auto& c : cases) {
    g_config.nShowFps = c.showFps;
    bool drawn = false;
    int x = -1, y = -1;
    // Starts as the opposite of the expected value, so a match can only come from the hook.
    bool small = !c.small;
    std::string text;
    g_frameHooks.drawFpsText = [&](const char* t, int px, int py, bool s) {
      drawn = true;
      x = px;
      y = py;
      small = s;
      text = t;
    };
    Frame();
    EXPECT_EQ(drawn, c.drawn) << c.showFps;
    if (c.drawn) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(small, c.small);
      // Searching backwards from position 0 can match only at the start, so this tests for the
      // prefix "FPS".
      EXPECT_EQ(text.rfind("FPS", 0), 0u);
    }
  }
}

TEST_F(SceneTest, LostDeviceAsksTheMainThreadToRestore) {
  g_config.nDirect3D = 1;
  g_frameHooks.present = [](int) { return false; };
  // On the main thread the request is handled at once; record it through a service.
  int restores = 0;
  MarkMainThread();
  SetServiceHandler(WM_GAME_RESTORE, [&](uintptr_t, intptr_t) {
    ++restores;
    return intptr_t{0};
  });
  Frame();
  // One failed present leads to exactly one restore request.
  EXPECT_EQ(restores, 1);
}

}  // namespace
