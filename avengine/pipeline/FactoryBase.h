// Factories of the pipeline's replaceable pieces (codecs, pack buffers, media
// header writers, capture and play devices, video effects) and the record a
// module fills when it registers one. The pipeline never names a concrete
// class: it asks the factory manager for a type key (and, for some kinds, a
// selector) and lets the factory create the object.
#pragma once

#include <cstdint>
#include <string>

namespace mevo {

class ICodecBase;
class IPackBufferBase;
class IRtpBase;
class IAVCaptureBase;
class IAVPlayBase;
class IMediaEffectBase;

class IFactoryBase {
 public:
  virtual ~IFactoryBase() = default;
  // The class name text.
  virtual const char* GetName() = 0;
};

// One registration. The module's factory fills it; lookups read key and
// factory only.
struct AVIOModule {
  // The type key, compared byte by byte as a whole.
  uint8_t key[3] = {0, 0, 0};
  uint8_t revision = 0;
  IFactoryBase* factory = nullptr;
  // Read by no lookup: the codec factories' four descriptor bytes, the convert
  // effect's display name.
  const void* extra = nullptr;
  // The module's display name.
  std::string name;
};

// A built-in module: fills the empty record it is given and returns 0; any
// other result refuses the registration.
typedef int (*AVIOModuleInit)(AVIOModule* module);

// The selector answers below are compared as one byte.

class ICodecFactoryBase : public IFactoryBase {
 public:
  // A new codec owned by the caller (argument 0), null when none can be made.
  virtual ICodecBase* CreateInstance(int arg) = 0;
  // The codec's four-letter tag ("ILBC", "XVID").
  virtual const char* GetTag() = 0;
  // The codec selector: 1 iLBC, 2 Xvid.
  virtual int GetCodecId() = 0;
};

class IPackBufferFactoryBase : public IFactoryBase {
 public:
  virtual IPackBufferBase* CreateInstance(int arg) = 0;
  virtual int GetCodecId() = 0;
};

class IRtpFactoryBase : public IFactoryBase {
 public:
  virtual IRtpBase* CreateInstance(int arg) = 0;
  virtual int GetCodecId() = 0;
};

class IAudioCaptureFactoryBase : public IFactoryBase {
 public:
  virtual IAVCaptureBase* CreateInstance(int arg) = 0;
  virtual int GetInfo(AVIOModule* module) = 0;
};

class IVideoCaptureFactoryBase : public IFactoryBase {
 public:
  virtual IAVCaptureBase* CreateInstance(int arg) = 0;
  virtual int GetInfo(AVIOModule* module) = 0;
};

class IAudioPlayFactoryBase : public IFactoryBase {
 public:
  virtual IAVPlayBase* CreateInstance(int arg) = 0;
  virtual int GetInfo(AVIOModule* module) = 0;
};

class IVideoPlayFactoryBase : public IFactoryBase {
 public:
  virtual IAVPlayBase* CreateInstance(int arg) = 0;
  virtual int GetInfo(AVIOModule* module) = 0;
};

class IMediaEffectFactoryBase : public IFactoryBase {
 public:
  virtual IMediaEffectBase* CreateInstance(int arg) = 0;
  virtual int GetInfo(AVIOModule* module) = 0;
  // 2 convert, 3 effect.
  virtual int GetEffectId() = 0;
};

}  // namespace mevo
