// The module's entry points. Everything behind them is the base classes' server routines working
// from g_Templates; the exports only hand over.
#include "baseclasses/baseclasses.h"

STDAPI_(BOOL) DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
{
    return DllEntryPoint(hInstance, dwReason, pv);
}

STDAPI DllRegisterServer(void)
{
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer(void)
{
    return AMovieDllRegisterServer2(FALSE);
}
