#include "client/dialogs/BaseRoom.h"

CBaseRoom::CBaseRoom(UINT nIDTemplate) : CIMFaceGo(nIDTemplate, nullptr) {}

BOOL CBaseRoom::OnInitDialog() {
  CIMFaceGo::OnInitDialog();
  // The window paints its whole face itself; no class brush is laid first
  // (the kit lays none unless asked).
  return TRUE;
}

void CBaseRoom::OnSize(UINT nType, int cx, int cy) {
  CIMFaceGo::OnSize(nType, cx, cy);
  if (cx != 0 && cy != 0) OnRoomSize(nType, cx, cy);
}
