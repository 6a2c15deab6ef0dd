// What makes each tap module an in-process class server: its two classes (the
// tap and the tap's property page), its registration with the media player's
// plug-in list, and the count of live objects that DllCanUnloadNow answers
// from. The exports themselves (DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer) are in TapServer.cpp, compiled
// into each module; each module describes itself through ThisTapModule().
#pragma once

#include <atomic>
#include <vector>

#include "platform/com/Com.h"
#include "platform/media/PluginRegistrar.h"

namespace taps {

// {0055FC8B-70D9-4D64-AB7F-8CAAD4E71C86}
inline constexpr CLSID CLSID_Kinemod = {0x0055FC8B, 0x70D9, 0x4D64, {0xAB, 0x7F, 0x8C, 0xAA, 0xD4, 0xE7, 0x1C, 0x86}};
// {EA61F19A-D776-4365-8405-90A9C12F7804}
inline constexpr CLSID CLSID_KinemodPropPage = {
    0xEA61F19A, 0xD776, 0x4365, {0x84, 0x05, 0x90, 0xA9, 0xC1, 0x2F, 0x78, 0x04}};
// {5CB83D86-ABDD-45B4-B97A-19E51282B8B0}
inline constexpr CLSID CLSID_Sonimod = {0x5CB83D86, 0xABDD, 0x45B4, {0xB9, 0x7A, 0x19, 0xE5, 0x12, 0x82, 0xB8, 0xB0}};
// {A2CC10B6-9195-48EC-9CCC-229FC4E4FFDC}
inline constexpr CLSID CLSID_SonimodPropPage = {
    0xA2CC10B6, 0x9195, 0x48EC, {0x9C, 0xCC, 0x22, 0x9F, 0xC4, 0xE4, 0xFF, 0xDC}};

// String ids of each module's string table.
inline constexpr unsigned IDS_PROJNAME = 100;
inline constexpr unsigned IDS_PLUGIN_NAME = 102;
inline constexpr unsigned IDS_PLUGIN_DESCRIPTION = 103;
inline constexpr unsigned IDS_PAGE_TITLE = 104;
inline constexpr unsigned IDS_HELPFILE = 105;
inline constexpr unsigned IDS_DOCSTRING = 106;
inline constexpr unsigned IDS_SCALE_RANGE = 109;

// One module as its server code sees it.
struct TapModule {
  CLSID tapClass;
  CLSID pageClass;
  const char* tapDescription;   // the class's registry description
  const char* pageDescription;
  std::vector<DMO_PARTIAL_MEDIATYPE> mediaTypes;  // given to the player, in order
  // A new tap object with one reference, or null.
  IUnknown* (*createTap)();
  // The module's string of `id`, or null when it has none.
  const char* (*loadString)(unsigned id);

  // What the property page edits: the tap's own interface, whose scale factor
  // it reads and sets (`tap` is the pointer that interface was answered
  // with), and the settings key under HKEY_CURRENT_USER it stores it in.
  const IID* tapInterface;
  HRESULT (*getScaleFactor)(IUnknown* tap, double* factor);
  HRESULT (*setScaleFactor)(IUnknown* tap, double factor);
  const char* settingsKey;
  // False: the page's controls are made without the visible style (the page
  // shows empty and still applies).
  bool pageControlsVisible;
};

// A new property page object of this module with one reference, or null.
IUnknown* CreateTapPropPage();

// Defined by each module.
const TapModule& ThisTapModule();

// Live objects and server locks of this module (one count per module: the
// shared code is linked into each module on its own).
__attribute__((visibility("hidden"))) extern std::atomic<long> g_moduleLocks;

}  // namespace taps
