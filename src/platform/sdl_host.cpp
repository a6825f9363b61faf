// SDL host (filled in below)
namespace k4 { int g_nPlatformLinked = 1; }
