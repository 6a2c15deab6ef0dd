// CChatMediaChannel: the media channel of a room of type 2 (kind 2, header
// version 1). Opened with the room's media servers, it first probes them
// (MediaServerProbe) and only then opens its socket and receive thread towards
// the best one. Audio (770) and video (771) frames go out as single
// unsequenced datagrams and are never queued or resent; frames of the other
// members are handed to the connection straight from the receive thread.
//
// Owned by its CChatConnection100, which creates, stops and deletes it on the
// client's UI thread. Threads: the probe thread connects it (OnDetectResult),
// the UI thread may switch it to another server (ChangeServer), plug-in
// threads send through it, the receive thread delivers. The ready flag has a
// lock of its own, taken by every send and by connect and switch; connect and
// switch are also serialised with each other.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "libs/chatroom/ChatChannel.h"
#include "libs/chatroom/MediaServerProbe.h"
#include "platform/sys/Sync.h"

class CChatMediaChannel : public ChatChannel, public CDetectInterface {
 public:
  // A media packet: the room header, the sender's user id, the frame.
  static constexpr UINT MEDIA_HEADER_SIZE = 24;
  // The largest frame one datagram carries.
  static constexpr UINT MAX_MEDIA_PAYLOAD = PACKET_CAPACITY - MEDIA_HEADER_SIZE;
  // SendMedia's answer to a frame it refuses (too large, or no data): nothing
  // was sent.
  static constexpr int MEDIA_REFUSED = -1;

  explicit CChatMediaChannel(ChatConnection* connection);
  ~CChatMediaChannel() override;

  // Keeps the name and starts probing the servers; no socket exists until the
  // probe has chosen one. -1 for an empty list, else 1.
  int OpenWithServers(const char* name, const std::vector<MediaServerItem>& servers, WORD version) override;
  // The ranked probe results: connects to the first, answered or not.
  void OnDetectResult(ProbeResultList& results) override;
  // Opens the socket and receive thread towards address:port, tells the
  // connection (AVServerConnected) and becomes ready. 1, or -1 when the
  // socket or the thread cannot be made (the channel then stays not ready).
  int ConnectServer(WORD port, const char* address);
  // Not ready, then connected to the given server.
  int ChangeServer(const char* address, WORD port);
  // One frame to the server: 1282 sent; 1281 while not connected to a server;
  // MEDIA_REFUSED for a frame larger than MAX_MEDIA_PAYLOAD (or without
  // data), which is never sent cut or empty. Kind 1 audio, 2 video.
  int SendMedia(const char* data, BYTE kind, unsigned length, BYTE index);
  // Accepts as the base does and delivers audio and video in the room.
  bool OnPacket(UdpInPacket* packet) override;
  // Ends the probe first (it may be about to connect), then the channel.
  int Stop() override;

  bool IsReady();
  // The server's dotted address, empty before one was chosen.
  std::string GetServerText();
  MediaServerProbe& GetProbe() { return m_probe; }

 private:
  std::string m_name;
  MediaServerProbe m_probe;
  plat::CriticalSection m_mediaLock;  // the ready flag
  BYTE m_ready = 0;
  std::mutex m_connectLock;
};
