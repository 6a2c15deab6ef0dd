// The root of every engine object a factory creates (codecs, pack buffers,
// media header writers, capture and play devices, effects). Whoever got the
// object from a factory ends it with Release.
#pragma once

namespace mevo {

class IObjectBase {
 public:
  virtual ~IObjectBase() = default;
  // The class name text.
  virtual const char* GetName() = 0;
  // Deletes the object.
  virtual void Release() { delete this; }
};

}  // namespace mevo
