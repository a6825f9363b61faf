#include "stage/flow_bridge.h"

namespace k4 {

cFlowBridge g_flowBridge;

}  // namespace k4
