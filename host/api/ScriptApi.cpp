/*
 * Builds the page's function table, letting each group of functions fill in its own rows in turn;
 * only the app and window groups receive the desktop ports.
 */
#include "host/api/ScriptApi.h"

#include "host/api/AppFunctions.h"
#include "host/api/BrowseFunctions.h"
#include "host/api/DownloadFunctions.h"
#include "host/api/EditFunctions.h"
#include "host/api/ExtractFunctions.h"
#include "host/api/FileFunctions.h"
#include "host/api/FrameFunctions.h"
#include "host/api/ListFileFunctions.h"
#include "host/api/MergeFunctions.h"
#include "host/api/PaletteFunctions.h"
#include "host/api/SystemFunctions.h"
#include "host/api/WindowFunctions.h"

ScriptFunctionTable MakeScriptFunctionTable(const DesktopPorts& ports) {
  ScriptFunctionTable table;
  RegisterAppFunctions(table, ports);
  RegisterWindowFunctions(table, ports);
  RegisterSystemFunctions(table);
  RegisterFileFunctions(table);
  RegisterDownloadFunctions(table);
  RegisterBrowseFunctions(table);
  RegisterListFileFunctions(table);
  RegisterExtractFunctions(table);
  RegisterEditFunctions(table);
  RegisterFrameFunctions(table);
  RegisterPaletteFunctions(table);
  RegisterMergeFunctions(table);
  return table;
}
