#include "host/api/ScriptApi.h"

ScriptFunctionTable MakeScriptFunctionTable() {
  ScriptFunctionTable table;
  // Each group of functions registers here as it is built, for example
  // RegisterAppFunctions(table) from AppFunctions.h.
  return table;
}
