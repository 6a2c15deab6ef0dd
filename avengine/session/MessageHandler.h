// The receiver and payload bases of the messages the P2P worker dispatches
// from its queue (P2PMessageQueue). Whoever removes a message without
// dispatching it deletes its payload through MessageData's destructor; a
// dispatched message's payload belongs to the handler from then on.
//
// A handler's destructor touches no queue: whoever posts to a handler clears
// its messages from the queue before the handler is destroyed.
#pragma once

#include <cstdint>
#include <string>

namespace mevo {

namespace talk_base {
class MessageHandler;
class MessageData;
}  // namespace talk_base

// One queued message. The data (may be null) is owned by the message until
// it is handed out or discarded.
struct Message {
  talk_base::MessageHandler* handler = nullptr;
  uint32_t id = 0;
  talk_base::MessageData* data = nullptr;
};

namespace talk_base {

class MessageData {
 public:
  MessageData() = default;
  virtual ~MessageData() = default;
  MessageData(const MessageData&) = delete;
  MessageData& operator=(const MessageData&) = delete;
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // On the thread that dispatches the queue (the P2P worker).
  virtual void OnMessage(Message* message) = 0;
  // For diagnostics.
  virtual std::string Name() { return std::string(); }
};

}  // namespace talk_base
}  // namespace mevo
