// Drawing of a stage: backgrounds, blocks, pictures, the hero, items, charas,
// shots and effects in layer order, once per frame of every stage phase.
#pragma once

namespace k4 {

class cStage;

// What the drawing keeps between passes (per stage scene).
struct cStageDrawState {};

}  // namespace k4
