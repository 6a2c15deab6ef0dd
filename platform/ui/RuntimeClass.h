// Run-time class information: a class that declares itself with the macros
// below can be asked for its name, its base and its schema, tested with
// IsKindOf, and (when it can be made by default) created from its name.
// Classes register themselves when the program or library is loaded; a name
// looked up is compared exactly. UI thread only, like the windows that use it.
#pragma once

#include "platform/wintypes.h"

class CObject;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF for classes that are not serialised
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;
  CRuntimeClass* m_pNextClass;  // registry chain

  // A new object of this class, or null when it cannot be made by default.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  // The registered class of that name, or null.
  static CRuntimeClass* FromName(LPCSTR lpszClassName);
  // A new object of the class of that name, or null when unknown or not
  // creatable.
  static CObject* CreateObject(LPCSTR lpszClassName);
};

// Links a class into the registry at load time.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  static CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                         \
 public:                                                    \
  static CRuntimeClass class##class_name;                   \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)        \
  CRuntimeClass class_name::class##class_name = {                                   \
      #class_name, static_cast<int>(sizeof(class_name)), wSchema, pfnNew,           \
      RUNTIME_CLASS(base_class_name), nullptr};                                     \
  static AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);          \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                         \
  CObject* class_name::CreateObject() { return new class_name; }                 \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                   \
  CObject* class_name::CreateObject() { return new class_name; }                 \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)
