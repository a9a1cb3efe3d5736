#include "tools/zorconv/commands.h"

int RunRegister(const Options&, bool) { Fail("", "this zorconv was built without the platform runtime", kExitFailed); }
int RunFilters(const Options&) { Fail("", "this zorconv was built without the platform runtime", kExitFailed); }
