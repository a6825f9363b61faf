// The 71 numbered surfaces: the fixed pictures of the project and a few work
// surfaces, with the descriptors that say how each is created, and the groups
// the scenes load.
#pragma once
#include <array>
#include <vector>

#include "gfx/surface.h"

namespace k4 {

constexpr int NUMBERED_SURFACE_COUNT = 71;

extern std::array<DDSURFACEDATA, NUMBERED_SURFACE_COUNT> g_aSurface;
extern std::array<DDSURFACEDESCRIPTOR, NUMBERED_SURFACE_COUNT> g_aSurfaceDesc;

// Fills the descriptors (before the graphics engine starts).
void BuildSurfaceTable();
// Points lpMirrorSrc of every mirrored entry at its source entry.
void LinkMirrorSources();
// Zeroes the surfaces and descriptors (tests).
void ResetSurfaceTable();

// Index groups handed to DDLoadSurfaces by the scenes, in load order.
enum class eSurfaceGroup { Startup, Title, WorldMap, WorldMapMenu, ChallengeList, Options, StageFromScene, StageFromStage };
std::vector<int> SurfaceGroup(eSurfaceGroup group);

}  // namespace k4
