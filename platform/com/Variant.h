// A small VARIANT: the tagged value the browser wrapper's members take and
// give (flags, frame names, post data, headers, properties). Only the kinds
// those members use: empty, long, BOOL, text, a byte array (post data), and
// an interface (a property bag's answer). A plain value type like the
// platform's: a copy does not add a reference to the interface it holds;
// VariantClear releases it.
#pragma once

#include <string>

#include "platform/com/Com.h"
#include "platform/wintypes.h"

typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;

#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,  // punkVal holds an IDispatch
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_ARRAY = 0x2000,
};

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  LONG lVal = 0;                   // VT_I4
  VARIANT_BOOL boolVal = 0;        // VT_BOOL
  std::string bstrVal;             // VT_BSTR (GBK text) or VT_ARRAY | VT_UI1 (bytes)
  IUnknown* punkVal = nullptr;     // VT_UNKNOWN, one reference owned by the variant

  VARIANT() = default;
  explicit VARIANT(LONG value) : vt(VT_I4), lVal(value) {}
  explicit VARIANT(const char* text) : vt(VT_BSTR), bstrVal(text ? text : "") {}
  static VARIANT Bool(bool value) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }
  static VARIANT Bytes(std::string bytes) {
    VARIANT v;
    v.vt = VT_ARRAY | VT_UI1;
    v.bstrVal = std::move(bytes);
    return v;
  }

  bool IsEmpty() const { return vt == VT_EMPTY || vt == VT_NULL; }
  // The text or bytes a text or byte-array value holds; empty for other kinds.
  std::string Text() const {
    return vt == VT_BSTR || vt == (VT_ARRAY | VT_UI1) ? bstrVal : std::string();
  }
  // A number from a long or a BOOL; 0 for other kinds.
  LONG Long() const { return vt == VT_I4 ? lVal : vt == VT_BOOL ? (boolVal ? 1 : 0) : 0; }
};
typedef VARIANT* LPVARIANT;

inline void VariantInit(VARIANT* v) {
  if (v) *v = VARIANT();
}
inline void VariantClear(VARIANT* v) {
  if (v && (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
  VariantInit(v);
}
