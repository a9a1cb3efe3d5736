// Self-registration of an in-process filter module: the COM class keys of every factory template
// and the filter mapper entry of every template that carries a setup record.
#pragma once

#include "baseclasses/factory.h"

// Registers (TRUE) or unregisters (FALSE) the whole module. Registration writes the class keys
// first and the mapper entries second; unregistration removes the mapper entries first and the
// class keys only when that succeeded. Nothing is rolled back on failure.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);

// Writes HKCR\CLSID\{clsid} (default: szDescription) and its szServerType subkey (default: the
// file name, "ThreadingModel": szThreadingModel). The first registry error is returned as its
// HRESULT; keys created before it stay.
STDAPI AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                 LPCWSTR szThreadingModel = L"Both",
                                 LPCWSTR szServerType = L"InprocServer32");

// Deletes HKCR\CLSID\{clsid} with every subkey under it. A missing key counts as deleted (S_OK);
// a key the registry refuses to delete gives that registry error as its HRESULT.
STDAPI AMovieSetupUnregisterServer(CLSID clsServer);

// Registers or unregisters every template's class keys with the given module file name.
STDAPI RegisterAllServers(LPCSTR szFileName, BOOL bRegister);

// One filter's mapper entry through IFilterMapper2 / the older IFilterMapper. Each first removes
// the filter; with bRegister it is then registered again from the setup record. A mapper's
// "not registered" answer, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), counts as S_OK.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister);
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper* pIFM,
                                  BOOL bRegister);
