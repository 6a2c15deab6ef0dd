// What the Kinemod module serves and registers: the video tap and its page.
#include "plugins/taps/Kinemod.h"
#include "plugins/taps/TapServer.h"
#include "plugins/taps/TapShared.h"

namespace taps {
namespace {

// The IUnknown handed out belongs to the IMediaObject base; QueryInterface, not a cast, is the way
// from it to another interface.
IUnknown* CreateTap() { return static_cast<IMediaObject*>(CKinemod::Create()); }

// No query is made here: the pointer must already be the IUnknown base of an IKinemod, as one
// obtained under IID_IKinemod is, or the cast is invalid.
HRESULT GetFactor(IUnknown* tap, double* factor) { return static_cast<IKinemod*>(tap)->GetScaleFactor(factor); }
HRESULT SetFactor(IUnknown* tap, double factor) { return static_cast<IKinemod*>(tap)->SetScaleFactor(factor); }

const char* LoadString(unsigned id) {
  switch (id) {
    case IDS_PROJNAME: return "Kinemod";
    case IDS_PLUGIN_NAME: return "Kinemod video tap";
    case IDS_PLUGIN_DESCRIPTION: return "Hands the video the player shows to the program that asked for it";
    case IDS_PAGE_TITLE: return "Kinemod";
    case IDS_HELPFILE: return "Help File Name";
    case IDS_DOCSTRING: return "Kinemod video tap settings";
    case IDS_SCALE_RANGE: return "You must enter a scale factor between 0.0 and 1.0";
    // An id without a text gives null, so the result needs a check before use.
    default: return nullptr;
  }
}

}  // namespace

// Built on the first call and kept until the process ends, so the reference stays valid. The
// interface id and the two factor functions must name the same interface.
const TapModule& ThisTapModule() {
  static const TapModule module{
      CLSID_Kinemod,
      CLSID_KinemodPropPage,
      "Kinemod Class",
      "Kinemod PropertyPage Class",
      {{MEDIATYPE_Video, MEDIASUBTYPE_YV12},
       {MEDIATYPE_Video, MEDIASUBTYPE_YUY2},
       {MEDIATYPE_Video, MEDIASUBTYPE_UYVY},
       {MEDIATYPE_Video, MEDIASUBTYPE_RGB32},
       {MEDIATYPE_Video, MEDIASUBTYPE_RGB24},
       {MEDIATYPE_Video, MEDIASUBTYPE_RGB565},
       {MEDIATYPE_Video, MEDIASUBTYPE_RGB555}},
      &CreateTap,
      &LoadString,
      &IID_IKinemod,
      &GetFactor,
      &SetFactor,
      kKinemodKey,
      true,
  };
  return module;
}

}  // namespace taps
