/*
 * Answers DemoCommand with a ToolError, whatever its arguments are.
 */
#include "Tool.h"
namespace pallas {
int DemoCommand(int, char**) { throw ToolError("not yet"); }
}
