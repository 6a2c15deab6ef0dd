// The contact list of the main window: a list bar whose folders are the
// user's contact groups and whose items are the contacts, each folder kept
// sorted (online, away, offline; higher member level first; then name and
// number). Draws faces and coloured names, can hide offline contacts, asks
// the avatar downloader for missing custom faces and stores its folder layout
// as a record. UI thread only; the main window owns it, the contacts belong
// to the link.
#pragma once

#include <vector>

#include "client/core/DBSerialize.h"
#include "client/core/NuqContact.h"
#include "client/mainwnd/OutBarCtrl.h"
#include "libs/avatars/CustomFace.h"
#include "libs/avatars/DownVisagio.h"

class NuqLink;

// The list bar's skin, shared by the main window's lists: headers, scroll
// buttons and background from the UI library's list-bar pictures. Each answers
// false, drawing nothing, while its picture is not loaded.
bool DrawSkinFolder(CDC* pDC, const CRect& header, const std::string& name, bool hot);
bool DrawSkinBackground(CDC* pDC, const CRect& rect);
bool DrawSkinScrollButton(CDC* pDC, const CRect& button, int which, bool pressed);

// One contact of the list. Its face belongs to it; the contact does not.
class ContactItem : public OutBarItem {
 public:
  // `ownUin` names the signed-in user, whose folder holds the face pictures.
  ContactItem(NuqContact* contact, unsigned long ownUin);
  ~ContactItem() override;

  NuqContact* Contact() const { return static_cast<NuqContact*>(data); }
  // -1 when this item sorts before `other`, else 1.
  int Compare(const ContactItem& other) const;

  CCustomFace m_face;
};

// Orders two names with ASCII letters folded to lower case, byte by byte as
// GBK (pinyin order for the common characters), the same on every machine.
int CompareContactNames(const std::string& a, const std::string& b);

class IMCtrl : public OutBarCtrl, public DBSerialize {
 public:
  static constexpr UINT_PTR kAnimateTimer = 2001;
  static constexpr UINT kAnimateInterval = 300;
  static constexpr int kAnimateCountdown = 25;
  static constexpr UINT_PTR kFlashTimer = 2002;
  static constexpr UINT kFlashInterval = 400;
  static constexpr int kFacesPerRow = 84;
  static constexpr int kLastFaceIndex = 251;  // three status rows of 84
  static constexpr COLORREF kLevelColor = RGB(255, 55, 55);
  static constexpr COLORREF kServiceColor = RGB(0, 153, 0);
  static constexpr COLORREF kAwayColor = RGB(0, 0, 255);
  static constexpr DWORD kFirstServiceUin = 60000;
  static constexpr DWORD kLastServiceUin = 60999;
  // The colours a came-online name runs through, by countdown mod 5.
  static constexpr COLORREF kAnimateColors[5] = {RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 255, 255),
                                                 RGB(0, 255, 0), RGB(0, 0, 255)};

  IMCtrl();
  ~IMCtrl() override;

  void InsertContact(int folder, NuqContact* contact);
  void RemoveContact(DWORD uin);
  void UpdateContact(DWORD uin, bool reposition);
  bool FindContact(DWORD uin, int& folder, int& index);
  NuqContact* FindContactRecord(DWORD uin, int& folder, int& index);
  CCustomFace* FindContactFace(DWORD uin, int& folder, int& index);
  bool GetItemInfo(int folder, int index, DWORD& uin, int& face, std::string& name, bool& online);
  void AnimateContact(DWORD uin);
  void FlashContact(DWORD uin, bool on);
  void SetOnlineOnly(bool on);

  int GetItemCount() override;
  void DrawItemText(CDC* pDC, int index, COLORREF color) override;
  void DrawItemIcon(CDC* pDC, int index, CPoint pt) override;
  void DrawFolder(CDC* pDC, int folder, bool pressed, bool hot) override;
  void DrawBackground(CDC* pDC, const CRect& rect) override;
  void DrawScrollButton(CDC* pDC, int which, bool pressed) override;
  int HitTest(CPoint pt) override;

  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  // The link whose contacts the list shows (the process's link by default).
  NuqLink* m_pLink;
  CDownVisagio* GetDownloader() { return &m_down; }

  int m_bOnlineOnly = 0;
  struct Animation {
    DWORD uin;
    int countdown;
  };
  std::vector<Animation> m_animations;
  struct Flash {
    DWORD uin;
    int counter;
  };
  std::vector<Flash> m_flashes;
  COLORREF m_crLevel[4] = {kLevelColor, kLevelColor, kLevelColor, kLevelColor};
  COLORREF m_crService = kServiceColor;

  // The colour the item's name is drawn in when nothing animates it.
  COLORREF NameColor(const ContactItem& item) const;

 protected:
  void OnTimer(UINT_PTR nIDEvent) override;
  LRESULT OnFaceDownloaded(WPARAM wParam, LPARAM lParam);

 private:
  ContactItem* ItemAt(int folder, int index) const;
  unsigned long OwnUin() const;
  void RequestFace(ContactItem* item);
  // The folder and index of an item of the selected folder shown now, else -1.
  int VisibleIndex(int folder, int index);
  void AnimateTick();
  void FlashTick();

  CDownVisagio m_down;
  unsigned long m_downOwner = 0;  // whose picture folder the downloader fills
};
