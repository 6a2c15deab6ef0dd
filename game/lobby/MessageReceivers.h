// The receivers of game messages and the registries that hand messages to
// them.
//
// A CMessageProcessor takes main-server messages and lobby notices: it
// registers ids with the main-server connection's CProcessorRegistry, whose
// Dispatch walks the processors of an id in registration order until one
// returns TRUE. A CMessageNotifier takes room-server messages and room
// notices: it registers with the current room connection's
// CNotifierRegistry, which hands a message to every live notifier of its id,
// with no stop. The typed forms are bases of window classes and stop
// receiving as soon as their window is gone.
//
// Receivers and registries live on the UI thread. A handler may run a
// modal loop (a message box) in which other messages unregister receivers or
// delete the registry's owner: a walk skips receivers removed meanwhile and
// ends when its registry is gone. A receiver unregisters in its destructor;
// the owners (the main-server connection, a room connection) own their
// registries.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "include/tavolex/GameMessage.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

class CProcessorRegistry;
class CNotifierRegistry;

// What the receivers reach of the lobby: the main-server connection (it sets
// itself here while it exists) with its processors and its current room.
class ILobbyConnections {
 public:
  virtual ~ILobbyConnections() = default;
  virtual CProcessorRegistry* GetProcessorRegistry() = 0;
  // The current room connection's registry, null without a room. A room
  // connection whose keep flag was cleared is left and deleted first.
  virtual CNotifierRegistry* GetRoomNotifierRegistry() = 0;
  // The 16-bit player counts of every room of the game in the room list,
  // added up (wrapping as a 16-bit total does).
  virtual WORD CountGamePlayers(BYTE /*gameId*/) { return 0; }
};

void SetLobbyConnections(ILobbyConnections* connections);
ILobbyConnections* GetLobbyConnections();

class CMessageProcessor {
 public:
  CMessageProcessor();
  virtual ~CMessageProcessor();
  CMessageProcessor(const CMessageProcessor&) = delete;
  CMessageProcessor& operator=(const CMessageProcessor&) = delete;

  // TRUE consumes the message: the dispatch stops.
  virtual BOOL OnMessage(msg_header* msg, int size, int a, int b);
  // The main-server connection failed (FALSE) or is ready to send (TRUE);
  // TRUE stops the walk of the connect-event list.
  virtual BOOL OnConnectResult(BOOL ready);
  // A processor that is not alive is skipped.
  virtual BOOL IsAlive();

  // Adds (id, this) to the main-server connection; the id is remembered when
  // it was added (not for a pair registered already, nor without connection).
  void RegisterMessage(WORD id);
  // Asks for OnConnectResult; the flag is set when the connection took it.
  void RegisterConnectEvent();
  // Leaves the connect-event list and removes every registered pair.
  void UnregisterAll();

  BOOL m_bConnectEvent = FALSE;
  std::vector<WORD> m_ids;
};

// A processor that is a base of the window class T: alive while T's window is.
template <class T>
class CTypedMessageProcessor : public CMessageProcessor {
 public:
  // The owner is the window object itself, taken once it is whole.
  BOOL IsAlive() override { return ::IsWindow(static_cast<T*>(this)->GetSafeHwnd()) ? TRUE : FALSE; }
};

class CMessageNotifier {
 public:
  CMessageNotifier();
  virtual ~CMessageNotifier();
  CMessageNotifier(const CMessageNotifier&) = delete;
  CMessageNotifier& operator=(const CMessageNotifier&) = delete;

  virtual void OnRecievedMessage(msg_header* msg, int size, void* a, void* b);
  virtual BOOL IsAlive();

  // Adds (id, this) to `room` (null: the current room connection); nothing
  // happens, and nothing is remembered, without a room.
  void RegisterMessage(WORD id, CNotifierRegistry* room = nullptr);
  // Removes every registered pair from the current room connection (after a
  // room connection whose keep flag was cleared has been disposed of). The
  // list of ids stays as it is.
  void UnregisterAll();

  std::vector<WORD> m_ids;
};

template <class T>
class CTypedMessageNotifier : public CMessageNotifier {
 public:
  BOOL IsAlive() override { return ::IsWindow(static_cast<T*>(this)->GetSafeHwnd()) ? TRUE : FALSE; }
};

// The main-server side: processors by id, in registration order, and the
// connect-event list. Owned by the main-server connection.
class CProcessorRegistry {
 public:
  CProcessorRegistry();
  virtual ~CProcessorRegistry();
  CProcessorRegistry(const CProcessorRegistry&) = delete;
  CProcessorRegistry& operator=(const CProcessorRegistry&) = delete;

  // FALSE when (id, processor) is registered already.
  BOOL RegisterProcessor(WORD id, CMessageProcessor* processor);
  void UnregisterProcessor(WORD id, CMessageProcessor* processor);
  // FALSE when the processor is in the list already.
  BOOL RegisterConnectEvent(CMessageProcessor* processor);
  void UnregisterConnectEvent(CMessageProcessor* processor);

  // Hands msg to the live processors of its id in registration order until
  // one returns TRUE.
  void Dispatch(msg_header* msg, int size, int a, int b);
  // Dispatches the header-only message {4, id} with the values a and b.
  void PostLocalNotice(WORD id, int a, int b);
  // Tells the live processors of the connect-event list, in order, until one
  // returns TRUE.
  void NotifyConnectResult(BOOL ready);

  size_t ProcessorCount(WORD id) const;

 private:
  struct Entry {
    WORD id;
    CMessageProcessor* processor;
  };
  // By registration serial: registration order.
  std::map<uint64_t, Entry> m_entries;
  std::map<uint64_t, CMessageProcessor*> m_connectEvents;
  uint64_t m_nextSerial = 1;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The room side: notifiers by id. Owned by a room connection.
class CNotifierRegistry {
 public:
  CNotifierRegistry();
  virtual ~CNotifierRegistry();
  CNotifierRegistry(const CNotifierRegistry&) = delete;
  CNotifierRegistry& operator=(const CNotifierRegistry&) = delete;

  // FALSE when (id, notifier) is registered already.
  BOOL RegisterNotifier(WORD id, CMessageNotifier* notifier);
  void UnregisterNotifier(WORD id, CMessageNotifier* notifier);

  // Hands msg to every live notifier of its id, in registration order.
  void NotifyAll(msg_header* msg, int size, void* a, void* b);
  // Delivers the header-only message {4, id} with the values a and b.
  void PostNotice(WORD id, void* a, void* b);

  size_t NotifierCount(WORD id) const;

 private:
  struct Entry {
    WORD id;
    CMessageNotifier* notifier;
  };
  std::map<uint64_t, Entry> m_entries;
  uint64_t m_nextSerial = 1;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
