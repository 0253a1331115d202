#include "host/api/ScriptApi.h"

#include "host/api/BrowseFunctions.h"
#include "host/api/EditFunctions.h"
#include "host/api/ExtractFunctions.h"
#include "host/api/FrameFunctions.h"
#include "host/api/ListFileFunctions.h"
#include "host/api/MergeFunctions.h"
#include "host/api/PaletteFunctions.h"

ScriptFunctionTable MakeScriptFunctionTable() {
  ScriptFunctionTable table;
  // Each group of functions registers here as it is built, for example
  // RegisterAppFunctions(table) from AppFunctions.h.
  RegisterBrowseFunctions(table);
  RegisterListFileFunctions(table);
  RegisterExtractFunctions(table);
  RegisterEditFunctions(table);
  RegisterFrameFunctions(table);
  RegisterPaletteFunctions(table);
  RegisterMergeFunctions(table);
  return table;
}
