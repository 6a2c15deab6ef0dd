// The title windows under test: a scratch title root (TitleTestRoot), an
// answerer that plays the person's side of message boxes, file and colour
// choosers, and helpers that read what a person sees.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/SetTitleDlg.h"
#include "plugins/mediaplayer/TitleResources.h"
#include "plugins/mediaplayer/tests/TitleTestRoot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/KitDiagnostics.h"

class TitleWindowTest : public TitleTestRoot {
 protected:
  void SetUp() override {
    TitleTestRoot::SetUp();
    answers_ = std::make_unique<plat::ui::RecordingAnswerer>();
  }
  void TearDown() override {
    answers_.reset();
    TitleTestRoot::TearDown();
  }

  static CStringList List(std::initializer_list<const char*> items) {
    CStringList out;
    for (const char* item : items) out.push_back(CString(item));
    return out;
  }
  static std::string Joined(const CStringList& list) {
    std::string out;
    for (const CString& s : list) out += s.str() + "|";
    return out;
  }
  // The open title's values of a key, joined.
  static std::string Values(const char* key) {
    CStringList values;
    CConfigMrg::GetInstance()->GetValues(key, &values);
    return Joined(values);
  }
  static void AddKey(const char* key, std::initializer_list<const char*> values = {}) {
    CConfigMrg* mrg = CConfigMrg::GetInstance();
    mrg->AddKey(key, 1);
    CStringList list = List(values);
    if (!list.empty()) mrg->AddValues(key, &list);
  }

  static std::string Text(CWnd* parent, int id) {
    CString text;
    parent->GetDlgItemText(id, text);
    return text.str();
  }
  static bool Enabled(CWnd* parent, int id) { return parent->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static bool Checked(CWnd* parent, int id) { return parent->IsDlgButtonChecked(id) != 0; }
  static std::string Selected(CWnd* parent, int id) {
    auto* combo = dynamic_cast<CComboBox*>(parent->GetDlgItem(id));
    CString text;
    if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), text);
    return text.str();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& box : answers_->MessageBoxes()) out.push_back(box.text.str());
    return out;
  }
  std::string LastBox() const {
    const auto boxes = BoxTexts();
    return boxes.empty() ? std::string() : boxes.back();
  }

  // The person presses tab `index` of the settings dialog's sheet.
  static void PressTab(CSetTitleDlg* dlg, int index) {
    CRect tab;
    ASSERT_TRUE(dlg->m_sheet.GetItemRect(index, &tab));
    ASSERT_EQ(plat::ui::UserClick(&dlg->m_sheet, tab.CenterPoint().x, tab.CenterPoint().y), "");
  }
  // The person clicks a control of a page (or dialog).
  static void Click(CWnd* parent, int id) { ASSERT_EQ(plat::ui::UserClickItem(parent, id), "") << id; }

  // Runs the settings dialog with `act` playing the person; the dialog's end code.
  INT_PTR RunSettings(const std::function<void(CSetTitleDlg*)>& act) {
    CSetTitleDlg dlg;
    answers_->QueueDialog([&](CDialog* shown) {
      auto* self = static_cast<CSetTitleDlg*>(shown);
      EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
      act(self);
      // A check that failed part-way leaves the dialog open: end it.
      shown->PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    return dlg.DoModal();
  }

  std::unique_ptr<plat::ui::RecordingAnswerer> answers_;
  testing_support::FailOnKitDiagnostics kitChecked_;
};

// What a person sees of a window: every shown control lies inside its parent's
// client area, no two overlap (a group box holds whole controls), and each
// shows something: a caption, a field or its frame. Checked on the rendered
// picture of `top`, whose client area starts at `origin` of the picture.
inline QColor FaceOf(const QImage& img) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) ++counts[img.pixel(x, y)];
  QRgb best = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) best = rgb, most = n;
  return QColor(best);
}

inline void ExpectControlsSeen(CWnd* top, CWnd* parent, const QImage& img, QPoint origin) {
  const QColor face = FaceOf(img);
  CRect client;
  parent->GetClientRect(&client);
  std::vector<std::pair<CWnd*, CRect>> shown;
  for (CWnd* c : parent->GetChildren()) {
    if (!c->IsWindowVisible()) continue;
    CRect r;
    c->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    shown.emplace_back(c, r);
  }
  for (auto& [c, r] : shown) {
    const int id = c->GetDlgCtrlID();
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << "control " << id << " leaves its window: " << r.left << "," << r.top << "-" << r.right << "," << r.bottom
        << " in " << client.right << "x" << client.bottom;
    const bool group = dynamic_cast<CButton*>(c) && (c->GetStyle() & BS_TYPEMASK) == BS_GROUPBOX;
    for (auto& [o, q] : shown) {
      if (o == c) continue;
      const bool otherGroup = dynamic_cast<CButton*>(o) && (o->GetStyle() & BS_TYPEMASK) == BS_GROUPBOX;
      CRect cut;
      if (!cut.IntersectRect(r, q)) continue;
      if (group && cut == q) continue;       // inside the group box
      if (otherGroup && cut == r) continue;  // this one inside that box
      ADD_FAILURE() << "controls " << id << " and " << o->GetDlgCtrlID() << " overlap";
    }
    // The control's rectangle in picture coordinates.
    CRect onTop = r;
    parent->ClientToScreen(&onTop);
    top->ScreenToClient(&onTop);
    const QRect area(origin.x() + onTop.left, origin.y() + onTop.top, onTop.Width(), onTop.Height());
    // Pixels that stand out from the window's face (its most common colour):
    // strokes of a caption, a field's border, a frame.
    int marks = 0;
    const QRect inside = area.intersected(img.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        marks += std::abs(img.pixelColor(x, y).lightness() - face.lightness()) > 40;
    CString text;
    c->GetWindowText(text);
    if (dynamic_cast<CDialog*>(c)) continue;  // a page: its own controls are checked on their own
    EXPECT_GT(marks, text.IsEmpty() ? 2 : 8) << "control " << id << " (" << text.str() << ") shows nothing";
  }
}

// Renders `wnd` into test-artefacts/cinemon_titles/<file>, checks the
// picture's size (the window as the kit draws it: its client area, the
// frame is the desktop's) and returns it.
inline QImage RenderTo(CWnd* wnd, const std::string& file) {
  const QImage img = plat::ui::RenderToImage(wnd);
  const std::string path = testing_support::ArtefactPath("cinemon_titles", file);
  if (!path.empty()) img.save(QString::fromStdString(path));
  CRect client;
  wnd->GetClientRect(&client);
  EXPECT_EQ(img.width(), client.Width()) << file;
  EXPECT_EQ(img.height(), client.Height()) << file;
  return img;
}

