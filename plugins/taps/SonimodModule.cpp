// What the Sonimod module serves and registers: the audio tap and its page.
#include "plugins/taps/Sonimod.h"
#include "plugins/taps/TapServer.h"
#include "plugins/taps/TapShared.h"

namespace taps {
namespace {

// CSonimod reaches IUnknown through four bases, so a direct conversion would be ambiguous.
// ISonimod is chosen, the same base the factor functions below cast back to.
IUnknown* CreateTap() { return static_cast<ISonimod*>(CSonimod::Create()); }

// The pointer must be the IUnknown of the ISonimod base, as CreateTap returns it; one taken from
// another base would make the cast invalid.
HRESULT GetFactor(IUnknown* tap, double* factor) { return static_cast<ISonimod*>(tap)->GetScaleFactor(factor); }
HRESULT SetFactor(IUnknown* tap, double factor) { return static_cast<ISonimod*>(tap)->SetScaleFactor(factor); }

const char* LoadString(unsigned id) {
  switch (id) {
    case IDS_PROJNAME: return "Sonimod";
    case IDS_PLUGIN_NAME: return "Sonimod audio tap";
    case IDS_PLUGIN_DESCRIPTION: return "Hands the sound the player plays to the program that asked for it";
    case IDS_PAGE_TITLE: return "Sonimod";
    case IDS_HELPFILE: return "Help File Name";
    case IDS_DOCSTRING: return "Sonimod audio tap settings";
    case IDS_SCALE_RANGE: return "You must enter a scale factor between 0.0 and 1.0";
    default: return nullptr;
  }
}

}  // namespace

// The one module object is built on first use and lives until the process ends. Its single media
// type matches what CheckMediaType accepts: PCM audio.
const TapModule& ThisTapModule() {
  static const TapModule module{
      CLSID_Sonimod,
      CLSID_SonimodPropPage,
      "Sonimod Class",
      "Sonimod PropertyPage Class",
      {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}},
      &CreateTap,
      &LoadString,
      &IID_ISonimod,
      &GetFactor,
      &SetFactor,
      kSonimodKey,
      false,
  };
  return module;
}

}  // namespace taps
