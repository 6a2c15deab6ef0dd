/*
 * Runs a table of small scenarios against the processor and notifier registries and compares what
 * the receivers logged with an expected list. Constructing the fake lobby makes it the
 * process-wide connection object, so receivers that register by id alone reach the registries it
 * holds. Processors are walked until one answers TRUE, while notifiers return nothing and cannot
 * stop the walk. Receivers write to one shared log as they are called, so its order shows the
 * walk's order and a missing entry shows a skip or a stop.
 */
#include "game/lobby/MessageReceivers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/tavolex/MessageIds.h"
#include "platform/ui/Wnd.h"

namespace {

using Log = std::vector<std::string>;

// The main-server connection as the receivers see it: its processors and,
// while one exists, the current room's notifiers.
class FakeLobby : public ILobbyConnections {
 public:
  // Present from the start, whereas `room` stays null until a case creates it; a null room stands
  // for being outside a room.
  std::unique_ptr<CProcessorRegistry> processors = std::make_unique<CProcessorRegistry>();
  std::unique_ptr<CNotifierRegistry> room;

  FakeLobby() { SetLobbyConnections(this); }
  // The body runs before the members are destroyed, so the global pointer is cleared while both
  // registries still exist.
  ~FakeLobby() override { SetLobbyConnections(nullptr); }
  CProcessorRegistry* GetProcessorRegistry() override { return processors.get(); }
  CNotifierRegistry* GetRoomNotifierRegistry() override { return room.get(); }
};

// A processor with a fixed answer, a switchable liveness and an optional side effect run in the
// middle of a walk.
class TestProcessor : public CMessageProcessor {
 public:
  TestProcessor(std::string name, BOOL answer, Log* log) : name_(std::move(name)), answer_(answer), log_(log) {}
  std::function<void()> action;
  bool alive = true;

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override {
    // Logged before `action`, so the entry exists even when the action destroys the registry. The
    // form is name:id/size/a/b, such as "p1:4100/12/0/0".
    log_->push_back(name_ + ":" + std::to_string(msg->id) + "/" + std::to_string(size) + "/" + std::to_string(a) +
                    "/" + std::to_string(b));
    // `answer_` is read afterwards, so an action may delete the registry or another receiver but
    // not this processor.
    if (action) action();
    return answer_;
  }
  BOOL OnConnectResult(BOOL ready) override {
    log_->push_back(name_ + ":connect" + std::to_string(ready));
    return answer_;
  }
  BOOL IsAlive() override { return alive; }

 private:
  std::string name_;
  BOOL answer_;
  Log* log_;
};

// A window that takes main-server messages: alive while its window is.
class WindowProcessor : public CWnd, public CTypedMessageProcessor<WindowProcessor> {
 public:
  explicit WindowProcessor(Log* log) : log_(log) {}
  // Constructing the object creates no window; a case must call this before the receiver can count
  // as alive.
  BOOL Make() { return CreateEx(0, nullptr, "receiver", WS_OVERLAPPED, CRect(0, 0, 60, 40), nullptr, 0); }
  BOOL OnMessage(msg_header*, int, int, int) override {
    log_->push_back("window");
    return TRUE;
  }

 private:
  Log* log_;
};

class WindowNotifier : public CWnd, public CTypedMessageNotifier<WindowNotifier> {
 public:
  explicit WindowNotifier(Log* log) : log_(log) {}
  BOOL Make() { return CreateEx(0, nullptr, "notified", WS_OVERLAPPED, CRect(0, 0, 60, 40), nullptr, 0); }
  void OnRecievedMessage(msg_header*, int, void*, void*) override { log_->push_back("window"); }

 private:
  Log* log_;
};

// The notifier counterpart of TestProcessor: no answer to give, so only liveness and the action
// vary.
class TestNotifier : public CMessageNotifier {
 public:
  TestNotifier(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  std::function<void()> action;
  bool alive = true;

  void OnRecievedMessage(msg_header* msg, int size, void* a, void*) override {
    // A non-null `a` must point to a std::string, because it is cast without a check. Null leaves
    // the tail off: "n1:12576/4" against "n1:12549/4/v".
    log_->push_back(name_ + ":" + std::to_string(msg->id) + "/" + std::to_string(size) +
                    (a ? "/" + *static_cast<std::string*>(a) : ""));
    if (action) action();
  }
  BOOL IsAlive() override { return alive; }

 private:
  std::string name_;
  Log* log_;
};

// Receivers keep a pointer to `log`, so they must not outlive the fixture; the cases hold them as
// locals of `run`, which end first.
struct Fixture {
  FakeLobby lobby;
  Log log;
};

struct Case {
  const char* what;
  std::function<void(Fixture&)> run;
  Log expected;
};

const WORD kId = MSG_CS_ROOM_LIST;

void Dispatch(Fixture& f, WORD id) {
  // Length 12, then the id with its low byte first: 4100 is 0x1004, giving 0x04 and 0x10. The
  // remaining eight bytes are zero.
  unsigned char body[12] = {12, 0, static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8)};
  f.lobby.processors->Dispatch(reinterpret_cast<msg_header*>(body), 12, 0, 0);
}

}  // namespace

TEST(MessageReceivers, Table) {
  const Case cases[] = {
      {"the first TRUE hides the message from the second",
       [](Fixture& f) {
         TestProcessor first("p1", TRUE, &f.log), second("p2", TRUE, &f.log);
         first.RegisterMessage(kId);
         second.RegisterMessage(kId);
         Dispatch(f, kId);
       },
       {"p1:4100/12/0/0"}},
      {"FALSE passes it on, in registration order",
       [](Fixture& f) {
         TestProcessor first("p1", FALSE, &f.log), second("p2", FALSE, &f.log), other("p3", TRUE, &f.log);
         // Registered first and answering TRUE, p3 would hide the message from the others if ids
         // were not kept apart.
         other.RegisterMessage(MSG_CS_ROOM_LIST_EX);
         first.RegisterMessage(kId);
         second.RegisterMessage(kId);
         Dispatch(f, kId);
       },
       {"p1:4100/12/0/0", "p2:4100/12/0/0"}},
      {"a processor whose window is gone is skipped though it would answer TRUE",
       [](Fixture& f) {
         WindowProcessor window(&f.log);
         ASSERT_TRUE(window.Make());
         TestProcessor after("p2", TRUE, &f.log);
         window.RegisterMessage(kId);
         after.RegisterMessage(kId);
         Dispatch(f, kId);
         // The window answers TRUE, so p2 can log the second dispatch only if the dead window is
         // passed over.
         window.DestroyWindow();
         Dispatch(f, kId);
       },
       {"window", "p2:4100/12/0/0"}},
      {"a pair registered twice is kept once",
       [](Fixture& f) {
         TestProcessor p("p1", FALSE, &f.log);
         p.RegisterMessage(kId);
         p.RegisterMessage(kId);
         EXPECT_EQ(p.m_ids, std::vector<WORD>{kId});
         EXPECT_EQ(f.lobby.processors->ProcessorCount(kId), 1u);
         // Asking the registry directly reports the duplicate as FALSE, and the count stays at
         // one.
         EXPECT_FALSE(f.lobby.processors->RegisterProcessor(kId, &p));
         Dispatch(f, kId);
       },
       {"p1:4100/12/0/0"}},
      {"a destroyed processor is unregistered; a local notice carries its values",
       [](Fixture& f) {
         auto gone = std::make_unique<TestProcessor>("gone", TRUE, &f.log);
         TestProcessor p("p1", FALSE, &f.log);
         gone->RegisterMessage(MSG_LOCAL_LOGOUT);
         p.RegisterMessage(MSG_LOCAL_LOGOUT);
         // `gone` was first in line and answers TRUE, so a leftover entry would keep the notice
         // from p1.
         gone.reset();
         EXPECT_EQ(f.lobby.processors->ProcessorCount(MSG_LOCAL_LOGOUT), 1u);
         // The logged size of 4 shows a bare header; 0 and 12345 arrive as the two trailing
         // arguments.
         f.lobby.processors->PostLocalNotice(MSG_LOCAL_LOGOUT, 0, 12345);
       },
       {"p1:24583/4/0/12345"}},
      {"connect events walk the list until TRUE, dead ones skipped",
       [](Fixture& f) {
         TestProcessor dead("p0", TRUE, &f.log), a("p1", FALSE, &f.log), b("p2", TRUE, &f.log), c("p3", TRUE, &f.log);
         dead.alive = false;
         for (TestProcessor* p : {&dead, &a, &b, &c}) p->RegisterConnectEvent();
         b.RegisterConnectEvent();
         EXPECT_TRUE(b.m_bConnectEvent);
         // p0 is dead, p1 answers FALSE, p2 answers TRUE and ends the walk, so p3 logs nothing.
         f.lobby.processors->NotifyConnectResult(TRUE);
         a.UnregisterAll();
         EXPECT_FALSE(a.m_bConnectEvent);
         // With p1 unregistered, the second walk starts in effect at p2, which logs "connect0".
         f.lobby.processors->NotifyConnectResult(FALSE);
       },
       {"p1:connect1", "p2:connect1", "p2:connect0"}},
      {"a processor deleting the registry's owner ends the walk",
       [](Fixture& f) {
         TestProcessor first("p1", FALSE, &f.log), second("p2", TRUE, &f.log);
         first.RegisterMessage(kId);
         second.RegisterMessage(kId);
         // p1 answers FALSE, which would normally lead on to p2. The walk has to notice that its
         // registry is gone before it looks for the next entry.
         first.action = [&] { f.lobby.processors.reset(); };
         Dispatch(f, kId);
       },
       {"p1:4100/12/0/0"}},
      {"notifiers: all live ones, no stop; dead ones skipped",
       [](Fixture& f) {
         // The room must exist before anything registers, since registering without one keeps
         // nothing.
         f.lobby.room = std::make_unique<CNotifierRegistry>();
         TestNotifier a("n1", &f.log), dead("n2", &f.log), c("n3", &f.log);
         WindowNotifier window(&f.log);
         ASSERT_TRUE(window.Make());
         dead.alive = false;
         for (TestNotifier* n : {&a, &dead, &c}) n->RegisterMessage(MSG_RS_PLAYER_SIT);
         window.RegisterMessage(MSG_RS_PLAYER_SIT);
         // A repeat registration adds no second id, and n1 still logs once per notice.
         a.RegisterMessage(MSG_RS_PLAYER_SIT);
         EXPECT_EQ(a.m_ids.size(), 1u);
         std::string value = "v";
         f.lobby.room->PostNotice(MSG_RS_PLAYER_SIT, &value, nullptr);
         window.DestroyWindow();
         f.lobby.room->PostNotice(MSG_RS_PLAYER_SIT, &value, nullptr);
       },
       {"n1:12549/4/v", "n3:12549/4/v", "window", "n1:12549/4/v", "n3:12549/4/v"}},
      {"RegisterMessage outside a room remembers nothing",
       [](Fixture& f) {
         TestNotifier n("n1", &f.log);
         n.RegisterMessage(MSG_RS_CHAT);
         EXPECT_TRUE(n.m_ids.empty());
         // Two different absences are covered: above, a lobby without a room; here, no lobby at
         // all.
         SetLobbyConnections(nullptr);
         n.RegisterMessage(MSG_RS_CHAT);
         EXPECT_TRUE(n.m_ids.empty());
         SetLobbyConnections(&f.lobby);
         // A room given explicitly is used even when it is not the current one.
         CNotifierRegistry other;
         n.RegisterMessage(MSG_RS_CHAT, &other);
         EXPECT_EQ(n.m_ids, std::vector<WORD>{MSG_RS_CHAT});
         // `other` is declared after `n` and so is destroyed before it; the pair is removed while
         // both still exist.
         other.UnregisterNotifier(MSG_RS_CHAT, &n);
       },
       {}},
      {"a notifier deleting the owner ends the walk",
       [](Fixture& f) {
         f.lobby.room = std::make_unique<CNotifierRegistry>();
         TestNotifier a("n1", &f.log), b("n2", &f.log);
         a.RegisterMessage(MSG_RS_KICKED);
         b.RegisterMessage(MSG_RS_KICKED);
         // n2 is alive and registered, so its missing entry shows that the walk stopped with the
         // registry.
         a.action = [&] { f.lobby.room.reset(); };  // a kick deletes the room connection
         f.lobby.room->PostNotice(MSG_RS_KICKED, nullptr, nullptr);
       },
       {"n1:12576/4"}},
      {"a notifier unregistering the next one skips it",
       [](Fixture& f) {
         f.lobby.room = std::make_unique<CNotifierRegistry>();
         auto a = std::make_unique<TestNotifier>("n1", &f.log);
         auto b = std::make_unique<TestNotifier>("n2", &f.log);
         TestNotifier c("n3", &f.log);
         for (TestNotifier* n : {a.get(), b.get(), &c}) n->RegisterMessage(MSG_RS_CHAT);
         // The list shrinks while it is being walked: n1 logs, n2 is destroyed, and n3 must still
         // be reached exactly once.
         a->action = [&] { b.reset(); };  // its destructor unregisters it
         f.lobby.room->PostNotice(MSG_RS_CHAT, nullptr, nullptr);
       },
       {"n1:12554/4", "n3:12554/4"}},
  };
  for (const Case& c : cases) {
    // Built anew inside the loop, so one lobby has cleared the global pointer before the next
    // installs itself.
    Fixture f;
    // A failed ASSERT in a case returns only from its lambda; the log is still compared and the
    // later cases still run.
    c.run(f);
    EXPECT_EQ(f.log, c.expected) << c.what;
  }
}
