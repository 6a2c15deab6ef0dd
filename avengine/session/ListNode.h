// A node of a circular doubly linked list. A list is a head node; an empty
// list's head, and a node on no list, point to themselves. Not thread-safe:
// the list's owner locks.
#pragma once

namespace mevo {

struct ListNode {
  ListNode* prev = this;
  ListNode* next = this;

  ListNode() = default;
  ListNode(const ListNode&) = delete;
  ListNode& operator=(const ListNode&) = delete;

  // Inserts this node before `pos`; before a list's head is the tail.
  void InsertBefore(ListNode* pos) {
    prev = pos->prev;
    next = pos;
    pos->prev->next = this;
    pos->prev = this;
  }

  // Takes this node off its list and returns the node that followed it; a
  // node on no list returns itself.
  ListNode* Unlink() {
    ListNode* after = next;
    prev->next = next;
    next->prev = prev;
    prev = next = this;
    return after;
  }

  // Unlinks and returns the first node after `head`; the head itself when
  // the list is empty.
  static ListNode* TakeFirst(ListNode* head) {
    ListNode* first = head->next;
    if (first != head) first->Unlink();
    return first;
  }

  bool Empty() const { return next == this; }
};

}  // namespace mevo
