// A lockable picture source and a scoped user of one. Drawing code takes a
// lock through a handle on its stack; the source loads on the first lock.
// Neither interface is deleted through its pointer. UI thread only.
#pragma once

#include "platform/wintypes.h"

enum AFCResourceType {
  AFC_RESOURCE_NONE = 0,  // a handle that holds nothing
  AFC_RESOURCE_IMAGE = 1,
};

class IAFC_GDI_Resource {
 public:
  IAFC_GDI_Resource() = default;
  IAFC_GDI_Resource(const IAFC_GDI_Resource&) = default;
  IAFC_GDI_Resource& operator=(const IAFC_GDI_Resource&) { return *this; }

  // The new lock count.
  virtual UINT LockResource() = 0;
  // The remaining lock count.
  virtual UINT FreeResource() = 0;
  virtual AFCResourceType GetResourceKind() = 0;

 protected:
  ~IAFC_GDI_Resource() = default;
};

class IAFC_GDI_Handle {
 public:
  virtual bool IsOpenHandle() = 0;
  virtual AFCResourceType GetResourceKind() = 0;
  virtual bool OpenGDIHandle(IAFC_GDI_Resource* resource) = 0;
  virtual bool CloseGDIHandle() = 0;

 protected:
  ~IAFC_GDI_Handle() = default;
};
