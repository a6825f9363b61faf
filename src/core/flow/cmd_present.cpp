// The presentation commands: message, effect animation, chara and screen
// effects, picture, background, sound and music. They act on the running stage.
#include "base/shell.h"
#include "base/winmsg.h"
#include "data/game_record.h"
#include "flow/cmd_internal.h"
#include "stage/present.h"
#include "stage/stage.h"

namespace k4 {

namespace {

// Reads five consecutive parameters beginning at first: position kind, cell x and y, dot x and y.
// Callers that pass 1 therefore continue with their own parameters at 6.
cPlacement Placement(cFlowChara& c, const cCmdRun& e, int first) {
  cPlacement pl;
  pl.position = e.Param(first);
  pl.cellX = e.Param(first + 1);
  pl.cellY = e.Param(first + 2);
  pl.dotX = e.Param(first + 3);
  pl.dotY = e.Param(first + 4);
  cFlowChara* who = &c;
  // The hero is the reference only when asked for and present; otherwise the commanding character
  // is. The centre is stored for every position kind, not just for those relative to a character.
  if (pl.position == PLACE_HERO && g_pFlowWorld && g_pFlowWorld->Hero()) who = g_pFlowWorld->Hero();
  pl.charaCx = who->CentreX();
  pl.charaCy = who->CentreY();
  return pl;
}

}  // namespace

int ExecMessage(cFlowChara& c, cFlowRun* q, cCmdRun& e) {
  if (!g_pCurStage) return 0;
  cMessageCommand m;
  for (int i = 0; i < MP_COUNT; ++i) m.p[static_cast<size_t>(i)] = e.Param(i);
  m.text = e.pCmd->szText;
  // The message names its speaker by serial number, not by pointer.
  m.charaSerial = c.SerialNo();
  // The command may run without a flow run, and the flag is then 0.
  m.messageFlag = q ? q->bMessageFlag : 0;
  StageMessageCommand(*g_pCurStage, m);
  return 0;
}

int ExecEffect(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  if (!g_pCurStage) return 0;
  cEffectCommand m;
  m.number = e.Param(0);
  m.place = Placement(c, e, 1);
  m.scale = e.Param(6);
  m.halt = e.Param(7);
  StageEffectCommand(*g_pCurStage, m);
  return 0;
}

int ExecCharaEffect(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  if (g_pCurStage) StageStartCharaEffect(*g_pCurStage, c.SerialNo(), e.Param(0), e.Param(1), e.Param(2));
  return 0;
}

int ExecScreenEffect(cFlowChara&, cFlowRun*, cCmdRun& e) {
  if (g_pCurStage) StageStartScreenEffect(*g_pCurStage, e.Param(0), e.Param(1), e.Param(2));
  return 0;
}

int ExecPicture(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  if (!g_pCurStage) return 0;
  cPictureCommand m;
  m.number = e.Param(0);
  // Placement takes parameters 1 to 5, which is why the layer is read from 6. The numbering must
  // stay in step with it.
  m.place = Placement(c, e, 1);
  m.layer = e.Param(6);
  m.scale = e.Param(7);
  m.mode = e.Param(8);
  m.time = e.Param(9);
  m.halt = e.Param(10);
  m.fixed = e.Param(11);
  m.idOn = e.Param(12);
  m.id = e.Param(13);
  StagePictureCommand(*g_pCurStage, m);
  return 0;
}

int ExecBackground(cFlowChara&, cFlowRun*, cCmdRun& e) {
  if (g_pCurStage) StageSetBackgroundShown(*g_pCurStage, e.Param(0), e.Param(1));
  return 0;
}

int ExecSound(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  // A command flagged for on-screen sound stays silent while its character is out of view; without
  // the flag the position does not matter.
  if (e.pCmd->bSoundOnScreen && !c.IsOnScreen()) return 0;
  c.PlaySound(e.Param(0));
  return 0;
}

int ExecMusic(cFlowChara&, cFlowRun*, cCmdRun& e) {
  // The loop flag goes with the number: the music service reads it as the
  // stage's music mode while it serves this (synchronous) request.
  const int32_t saved = g_gameRecord.nStageMusicMode;
  g_gameRecord.nStageMusicMode = e.Param(1) ? 1 : 0;
  // This has to stay a SendMessage. A posted message would be handled after the restore below and
  // would read the old mode.
  SendMessage(WM_GAME_BGM, 4, e.Param(0));
  g_gameRecord.nStageMusicMode = saved;
  return 0;
}

}  // namespace k4
