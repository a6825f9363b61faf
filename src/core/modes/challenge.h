// The challenge list (scene type 3): the challenge stages with their clear
// marks and best scores, the ranking window of the selected challenge beside
// them, and the start of a challenge.
#pragma once
#include <string>

#include "base/scene.h"
#include "gfx/surface.h"

namespace k4 {

constexpr int CHALLENGE_ROWS = 10;
constexpr int CHALLENGE_LIST_X = 32, CHALLENGE_LIST_Y = 160, CHALLENGE_PITCH = 32;
constexpr int CHALLENGE_TEXT_X = 64;
constexpr int CHALLENGE_RANK_X = 292, CHALLENGE_RANK_Y = 108;

class cSceneChallenge : public cMenuScene {
 public:
  enum eState : int { STATE_FADEIN = 0, STATE_LIST = 1, STATE_LEAVE = 2 };
  cSceneChallenge();
  ~cSceneChallenge() override;
  void Begin() override;

  int cursor = 0;      // challenge index, 0-based
  int top = 0;         // first row shown
  int count = 0;       // challenges listed
  DDSURFACEDATA list;  // the rendered list (640 × 480)
  bool listBuilt = false;

  // Selects challenge index: the stage path of its first part, its ranking.
  void Select(int index);
  void Render();

 protected:
  void Draw() override;

 private:
  void List();
  void Confirm();
};

// "%s%02d-1.%s": the file of challenge n (1-based).
std::string ChallengeFile(int number);
// Challenges listed: every challenge when the project opens them all, else those opened.
int ChallengesListed();
// Starts challenge index (0-based) for play; false with the buzzer and a message when it cannot be loaded.
bool StartChallenge(int index);
void InstallChallengeScene();

}  // namespace k4
