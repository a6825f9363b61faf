// The step every cThread runs last, on its own thread: the platform frees there what its
// libraries keep for each thread and free only on threads they made themselves.
#pragma once

namespace k4 {

// None by default; set once at start-up, before threads start.
void SetThreadEndHook(void (*hook)());

}  // namespace k4
