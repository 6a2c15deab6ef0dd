// Creating in-process objects by class id, the way a module registered with
// regsvr32 is found: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the
// module file, whose DllGetClassObject hands out the class factory that makes
// the object. Modules, once loaded, stay loaded for the life of the process
// (their objects may outlive any one caller). Thread-safe.
#pragma once

#include <string>

#include "platform/com/Com.h"

#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154u)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE static_cast<HRESULT>(0x80040111u)
#define CO_E_ERRORINDLL static_cast<HRESULT>(0x800401F9u)
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)
#define HRESULT_MOD_NOT_FOUND static_cast<HRESULT>(0x8007007Eu)

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

struct IClassFactory : public IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The entry points a module of in-process classes exports (extern "C").
typedef HRESULT (*DllGetClassObjectFn)(REFCLSID clsid, REFIID riid, void** object);
typedef HRESULT (*DllCanUnloadNowFn)();
typedef HRESULT (*DllRegisterServerFn)();
typedef HRESULT (*DllUnregisterServerFn)();

// Makes an object of class `clsid` and asks it for `riid`. Only in-process
// classes exist here: without CLSCTX_INPROC_SERVER in `context`, or without
// the class's InprocServer32 key, REGDB_E_CLASSNOTREG; a module that cannot
// be loaded, HRESULT_MOD_NOT_FOUND; one without DllGetClassObject,
// CO_E_ERRORINDLL; otherwise what the module and its factory answer.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

// The class factory of `clsid` from its registered module, with the same
// answers as CoCreateInstance.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);

namespace plat {

// "CLSID\{...}\InprocServer32" as the class's registry key below HKEY_CLASSES_ROOT.
std::string InprocServerKey(REFCLSID clsid);

// The module file registered for `clsid` (native path); "" when none is.
std::string RegisteredModule(REFCLSID clsid);

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case); false for
// anything else.
bool GuidFromString(const std::string& text, GUID& guid);

}  // namespace plat
