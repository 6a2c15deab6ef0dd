/*
 * Copies data nodes by media kind and keeps the nodes of a set-up in a map ordered by node id.
 * Enumeration uses a single cursor stored in the set-up; it starts at the end, so Rewind has to
 * come before the first Next.
 */
#include "avengine/pipeline/CaptureData.h"

#include <iterator>
#include <new>

namespace mevo {

CCaptureVideoDataNode::CCaptureVideoDataNode(const CCaptureDataNode& base) : CCaptureDataNode(base) {
  mediaKind = kMediaVideo;
}

CCaptureAudioDataNode::CCaptureAudioDataNode(const CCaptureDataNode& base) : CCaptureDataNode(base) {
  mediaKind = kMediaAudio;
}

CCaptureDataNode* CopyDataNode(const CCaptureDataNode* node, uint8_t mediaKind) {
  if (node == nullptr) return nullptr;
  if (mediaKind == kMediaAudio) return new (std::nothrow) CCaptureAudioDataNode(*node);
  // A video node keeps its rectangle, alpha and key colour; a node of another class gets the video
  // defaults instead.
  if (const auto* video = dynamic_cast<const CCaptureVideoDataNode*>(node)) {
    return new (std::nothrow) CCaptureVideoDataNode(*video);
  }
  return new (std::nothrow) CCaptureVideoDataNode(*node);
}

CCaptureInitData::~CCaptureInitData() { Clear(); }

int CCaptureInitData::Add(CCaptureDataNode* node) {
  if (node == nullptr || m_nodes.count(node->nodeId) != 0) return 1;
  m_nodes.emplace(node->nodeId, node);
  return 0;
}

uint8_t CCaptureInitData::Count() { return static_cast<uint8_t>(m_nodes.size()); }

CCaptureDataNode* CCaptureInitData::Next() {
  if (m_cursor == m_nodes.end()) return nullptr;
  CCaptureDataNode* node = m_cursor->second;
  ++m_cursor;
  return node;
}

void CCaptureInitData::Rewind() { m_cursor = m_nodes.begin(); }

void CCaptureInitData::Clear() {
  for (auto& entry : m_nodes) delete entry.second;
  m_nodes.clear();
  // Clearing the map invalidates the cursor, so it is set to the end and Next answers null.
  m_cursor = m_nodes.end();
}

void CCaptureInitData::TruncateFrom(unsigned n) {
  if (n >= m_nodes.size()) return;
  // n is a position, not a node id: with ids 1, 4 and 7, n = 1 keeps 1 and deletes 4 and 7.
  auto from = std::next(m_nodes.begin(), static_cast<std::ptrdiff_t>(n));
  for (auto it = from; it != m_nodes.end(); ++it) delete it->second;
  m_nodes.erase(from, m_nodes.end());
  // The cursor may have stood on a node that is gone.
  m_cursor = m_nodes.begin();
}

CCaptureDataNode* CCaptureInitData::Last() { return m_nodes.empty() ? nullptr : m_nodes.rbegin()->second; }

CCaptureDataNode* CCaptureInitData::RemoveLast() {
  if (m_nodes.empty()) return nullptr;
  auto last = std::prev(m_nodes.end());
  CCaptureDataNode* node = last->second;
  m_nodes.erase(last);
  // The cursor may have stood on the erased entry, so an enumeration under way starts over.
  m_cursor = m_nodes.begin();
  return node;
}

}  // namespace mevo
