#include "Tool.h"
namespace pallas {
int FontCommand(int, char**) { throw ToolError("not yet"); }
int DemoCommand(int, char**) { throw ToolError("not yet"); }
}
