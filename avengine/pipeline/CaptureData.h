// What the capture framework captures: data nodes (one per capture source)
// gathered in an ordered set-up. Nodes are copied whenever they enter a
// source or a set-up's owner hands them on, so each holder owns its own; the
// set-ups themselves belong to the capture source settings and are only read
// by the framework (under the capture manager's lock, which serialises the
// use of the enumeration cursor).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace mevo {

inline constexpr uint8_t kMediaAudio = 2;
inline constexpr uint8_t kMediaVideo = 3;
// The media kind of an object that is not set up yet.
inline constexpr uint8_t kMediaNone = 13;

class CCaptureDataNode {
 public:
  explicit CCaptureDataNode(uint8_t mediaKind) : mediaKind(mediaKind) {}
  // Copies every field; the name gets a holder of its own.
  CCaptureDataNode(const CCaptureDataNode&) = default;
  CCaptureDataNode& operator=(const CCaptureDataNode&) = default;
  virtual ~CCaptureDataNode() = default;

  virtual void SetName(const char* text) { name = text != nullptr ? text : ""; }

  uint8_t mediaKind;
  uint8_t nodeId = 0;
  // 2 for the microphone node, 3 for the camera node.
  uint8_t captureMode = 0;
  // The device to open; the source overwrites it with the stored default
  // when it opens its device.
  uint8_t deviceIndex = 0;
  std::string name;
  // A union's FindSource(-1) answers with the first source whose node has it.
  int mainFlag = 0;
};

class CCaptureVideoDataNode : public CCaptureDataNode {
 public:
  CCaptureVideoDataNode() : CCaptureDataNode(kMediaVideo) {}
  // The node fields of `base` with the video defaults.
  explicit CCaptureVideoDataNode(const CCaptureDataNode& base);

  uint8_t rectMode = 20;
  int rectLeft = 0;
  int rectTop = 0;
  int rectRight = 0;
  int rectBottom = 0;
  int alpha = 255;
  // -1: no key colour (borders are black).
  int keyColour = -1;
};

class CCaptureAudioDataNode : public CCaptureDataNode {
 public:
  CCaptureAudioDataNode() : CCaptureDataNode(kMediaAudio) {}
  // The node fields of `base`, as an audio node.
  explicit CCaptureAudioDataNode(const CCaptureDataNode& base);
};

// A new copy of `node` of the given media kind's class (audio for 2, video
// otherwise); null for a null node.
CCaptureDataNode* CopyDataNode(const CCaptureDataNode* node, uint8_t mediaKind);

// An ordered set of nodes keyed by node id; owns them.
class CCaptureInitData {
 public:
  explicit CCaptureInitData(uint8_t mediaKind = kMediaVideo) : m_mediaKind(mediaKind) {}
  CCaptureInitData(const CCaptureInitData&) = delete;
  CCaptureInitData& operator=(const CCaptureInitData&) = delete;
  // Deletes every node.
  virtual ~CCaptureInitData();

  // Takes the node: 0. A null node or an id already present: 1, and the
  // caller keeps its node.
  virtual int Add(CCaptureDataNode* node);
  virtual uint8_t Count();
  // The node under the cursor, then advances; null at the end.
  virtual CCaptureDataNode* Next();
  virtual void Rewind();
  // Deletes every node.
  virtual void Clear();
  // Deletes the nodes at positions n and beyond.
  virtual void TruncateFrom(unsigned n);
  // The node with the highest id; null when empty.
  virtual CCaptureDataNode* Last();
  // Takes the highest-id node out without deleting it (the caller owns it
  // then); null when empty.
  virtual CCaptureDataNode* RemoveLast();

  uint8_t MediaKind() const { return m_mediaKind; }

 private:
  uint8_t m_mediaKind;
  std::map<uint8_t, CCaptureDataNode*> m_nodes;
  std::map<uint8_t, CCaptureDataNode*>::iterator m_cursor = m_nodes.end();
};

class CVideoCaptureInitData : public CCaptureInitData {
 public:
  CVideoCaptureInitData() : CCaptureInitData(kMediaVideo) {}
};

class CAudioCaptureInitData : public CCaptureInitData {
 public:
  CAudioCaptureInitData() : CCaptureInitData(kMediaAudio) {}
};

}  // namespace mevo
