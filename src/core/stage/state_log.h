// Headless observation of a running stage: with --state-log FILE one JSON line
// per stage frame and a last line when the program ends (fields in README.md,
// "State log").
#pragma once
#include <string>

namespace k4 {

class cStage;
class cScene;

// Opens (truncates) the log; an empty path closes it. False when it cannot be written.
bool StateLogOpen(const std::string& path);
// One line for the frame just run (nothing when no log is open; opens the log
// named by the stage options on first use).
void StateLogFrame(const cStage& s);
// One line for a frame of another scene (title, world map, menus): frame,
// scene and the scene's own fields.
void StateLogSceneFrame(int sceneType, const cScene* scene);
// An event of this frame (a death cause), written with the frame's line.
void StateLogNote(const std::string& text);
// The last line; closes the log. Runs at program end by itself as well.
void StateLogFinish();
// The line a frame would give (tests).
std::string StateLogLine(const cStage& s);

}  // namespace k4
