// A scratch world for the client's tests: its own data root, registry,
// desktop and window-socket folders, no real devices, a recording shell and
// an answering message box, and the IM server double on a loopback address
// of its own, named in the detected-server list.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/app/TalvoApp.h"
#include "client/core/MD5.h"
#include "client/core/NuqOption.h"
#include "client/core/NuqUser.h"
#include "client/core/AccountList.h"
#include "client/core/UserDB.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Resources.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerDouble.h"

namespace talvo_test {

class TalvoFixture : public ::testing::Test {
 protected:
  // `serverIp`: where the double listens (port 8000, as the client
  // expects); null: no server.
  void StartWorld(const char* serverIp) {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-app-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    root_ = scratch_ + "/data";
    for (const char* sub : {"/data", "/xdg-data", "/xdg-config", "/registry", "/run"}) {
      std::filesystem::create_directories(scratch_ + sub);
    }
    std::filesystem::permissions(scratch_ + "/run", std::filesystem::perms::owner_all);
    setenv("TALVO_DATA_ROOT", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch_ + "/xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch_ + "/xdg-config").c_str(), 1);
    setenv("TALVO_REGISTRY_ROOT", (scratch_ + "/registry").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch_ + "/run").c_str(), 1);
    setenv("TALVO_CAMERA", "none", 1);
    setenv("TALVO_SOUND", "null", 1);
    plat::SetDataRoot(root_);
    plat::SetRegistryRoot(scratch_ + "/registry");
    std::filesystem::create_directories(root_ + "/config");
    if (!serverIp) return;
    server_ = std::make_unique<imserver::ImServerDouble>();
    ASSERT_TRUE(server_->Start(8000, serverIp)) << "the double needs " << serverIp << ":8000";
    server_->AddAccount(imserver::Account(10001, "demo1", "one"));
    server_->AddAccount(imserver::Account(10002, "demo2", "two"));
    // The client probes the servers of its detected-server list.
    SetDataFolder((root_ + "\\config\\").c_str());
    ASSERT_TRUE(SaveDetectedServers({static_cast<DWORD>(::inet_addr(serverIp))}));
  }

  // An account that logged in here before, its password remembered.
  void RememberAccount(DWORD uin, const char* password, DWORD flags = OF_REMEMBER_PASSWORD) {
    const std::string folder = root_ + "/" + std::to_string(uin);
    std::filesystem::create_directories(folder);
    SetDataFolder((folder + "/").c_str());
    NuqOption option;
    option.flags = flags;
    ASSERT_TRUE(SaveOptionRecord(option));
    NuqUser me;
    me.uin = uin;
    me.passwordDigest = PasswordDigestText(password);
    ASSERT_TRUE(SaveMyInfoRecord(me));
    AddRecentAccount(uin);
  }

  // What the windows draw with: the skin, the shared images and the
  // client's own resources.
  static void LoadSkinAndResources() {
    VernizoInit(AfxGetInstanceHandle(), 0, 0, 0);
    ASSERT_NE(0, VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()));
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
    RegisterClientResources();
  }

  void TearDown() override {
    if (server_) server_->Stop();
    plat::SetDataRoot("");
    plat::SetRegistryRoot("");
    unsetenv("TALVO_DATA_ROOT");
    // A process the client started (the web view's helper) may still be
    // writing its last files here for a moment after the client ended.
    if (!scratch_.empty()) {
      EXPECT_TRUE(testing_support::WaitFor(
          [this] {
            std::error_code error;
            std::filesystem::remove_all(scratch_, error);
            return !error;
          },
          10000))
          << "could not remove " << scratch_;
    }
  }

  // The numbered requests of one command the double received, in order.
  std::vector<imserver::Request> RequestsOf(uint16_t command) {
    std::vector<imserver::Request> out;
    for (const imserver::Request& r : server_->Requests()) {
      if (r.command == command) out.push_back(r);
    }
    return out;
  }

  // The start of a log-in body as the table gives it: the digest as a
  // string (u16 length with the NUL, big-endian; the bytes; the NUL).
  static imserver::Bytes LoginBodyStart(const std::string& password) {
    const std::string digest = PasswordDigestText(password.c_str());
    imserver::Bytes b = {0x00, static_cast<uint8_t>(digest.size() + 1)};
    b.insert(b.end(), digest.begin(), digest.end());
    b.push_back(0);
    return b;
  }

  std::string scratch_;
  std::string root_;
  std::unique_ptr<imserver::ImServerDouble> server_;
};

}  // namespace talvo_test
