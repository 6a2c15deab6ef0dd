/*
 * Keeps integer settings as REG_DWORD values under the current user's Software key, one subkey per
 * application and section. Until SetRegistryKey has set a non-empty name, reads give the default
 * and writes return FALSE, both without touching the registry.
 */
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/ui/WinApp.h"

namespace {

// HKEY_CURRENT_USER\Software\<key>\<application>\<section>
std::string SectionKey(const CWinApp& app, LPCTSTR section) {
  std::string key = "Software\\" + app.m_pszRegistryKey.str() + "\\";
  key += app.m_pszAppName.IsEmpty() ? std::string("Application") : app.m_pszAppName.str();
  // A null or empty section addresses the application's own key.
  if (section && *section) key += std::string("\\") + section;
  return key;
}

}  // namespace

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) { m_pszRegistryKey = lpszRegistryKey ? lpszRegistryKey : ""; }

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  if (m_pszRegistryKey.IsEmpty() || !lpszEntry) return static_cast<UINT>(nDefault);
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(*this, lpszSection).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return static_cast<UINT>(nDefault);
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS rc = RegQueryValueEx(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // A value of another type or size counts as absent, so the default is returned instead of a
  // partly filled number.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return static_cast<UINT>(nDefault);
  return value;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  if (m_pszRegistryKey.IsEmpty() || !lpszEntry) return FALSE;
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionKey(*this, lpszSection).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                     &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  // Negative numbers travel as bit patterns: -1 is stored as 0xFFFFFFFF and read back as that
  // UINT.
  const DWORD value = static_cast<DWORD>(nValue);
  const LSTATUS rc = RegSetValueEx(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}
