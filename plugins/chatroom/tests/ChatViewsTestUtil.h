// What the room's HTML view tests share: a host over a temporary ROOTDIR
// that keeps custom emoticons and records rooms to enter, a prompt answerer,
// a parent window that keeps the messages its views post, and a way to read
// a value computed in the page.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDir>
#include <QImage>
#include <cstdlib>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "client/core/Records.h"
#include "platform/htmlview/HtmlView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "testing/pluginhost/RecordingHost.h"

namespace chatviews_test {

constexpr int kLoadMs = 30000;

inline std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

class ViewsHost : public RecordingHost {
 public:
  struct Emotion {
    DWORD id;
    std::string file, source, extension;
  };
  std::vector<Emotion> emotions;
  std::vector<std::pair<DWORD, int>> entered;

  void AddCustomEmotion(DWORD id, CString file, CString source, CString extension) override {
    emotions.push_back({id, S(file), S(source), S(extension)});
  }
  DWORD FindCustomEmotion(CString path) override {
    DWORD top = 0;
    for (const Emotion& e : emotions) {
      if (e.source == S(path)) return 0;
      top = std::max(top, e.id);
    }
    return top + 1;
  }
  std::list<NuqUserExpress*> GetCustomEmotionList() override {
    std::list<NuqUserExpress*> out;
    for (const Emotion& e : emotions) {
      auto* x = new NuqUserExpress;
      x->id = e.id;
      x->file = e.file;
      out.push_back(x);
    }
    return out;
  }
  CString GetServiceHost(CString) override { return "www.example.test"; }
  void EnterRoomLater(DWORD roomId, int roomType) override { entered.emplace_back(roomId, roomType); }
};

class Prompts : public plat::ui::PromptAnswerer {
 public:
  Prompts() { plat::ui::SetPromptAnswerer(this); }
  ~Prompts() override { plat::ui::SetPromptAnswerer(nullptr); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    boxes.emplace_back(S(r.text), r.caption ? S(r.caption) : std::string());
    return IDOK;
  }
  bool AnswerFileDialog(const plat::ui::FileDialogRequest&, CString* path) override {
    if (savePath.empty()) return false;
    *path = savePath.c_str();
    return true;
  }
  // Each menu answered with the next of `menuAnswers`, none once they are used up.
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& r) override {
    menus.push_back(r);
    if (menuAnswers.empty()) return 0;
    const UINT id = menuAnswers.front();
    menuAnswers.erase(menuAnswers.begin());
    return id;
  }
  std::string LastBox() const { return boxes.empty() ? std::string() : boxes.back().first; }
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<plat::ui::MenuRequest> menus;
  std::vector<UINT> menuAnswers;
  std::string savePath;
};

// A parent that keeps what its views post.
class ParentWnd : public CWnd {
 public:
  struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  explicit ParentWnd(std::vector<UINT> keep) {
    for (UINT m : keep)
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        posted.push_back({m, w, l});
        return 0;
      });
  }
  std::vector<Posted> posted;
};

// A value computed by a script in the page, read back as text.
inline std::string Eval(CHtmlDocument* doc, const std::string& expression) {
  if (!doc) return {};
  doc->ExecScript(("document.documentElement.setAttribute('data-probe', String(" + expression + "))").c_str());
  CString value;
  std::vector<CHtmlElement> html = doc->GetElementsByTagName("HTML");
  if (html.empty() || !html[0].GetAttribute("data-probe", value)) return {};
  return S(value);
}

inline std::string ArtefactPath(const char* name) {
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  return std::string(SALLIVO_ARTEFACTS) + "/" + name;
}

// Loads the plug-in module so its blank page has a file to be named after,
// and makes the plug-in object the one the views ask for the own number.
class PluginModule {
 public:
  explicit PluginModule(DWORD ownUin) {
    module_ = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    plugin_.SetModulHandle(static_cast<HINSTANCE>(module_));
    plugin_.m_MyUin = ownUin;
    IMPTPChat::g_pPlugin = &plugin_;
  }
  ~PluginModule() {
    IMPTPChat::g_pPlugin = nullptr;
    if (module_) ::dlclose(module_);
  }
  bool Loaded() const { return module_ != nullptr; }

 private:
  void* module_ = nullptr;
  IMPTPChat::IMPTPChatPlugin plugin_;
};

}  // namespace chatviews_test
