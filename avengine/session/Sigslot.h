// Signals and slots: a signal holds connections (target object, member
// function) in the order they were made and calls them synchronously, in that
// order, on the emitting thread. Targets derive from has_slots, which
// remembers the signals connected to it and disconnects from all of them when
// it is destroyed, so a destroyed target is never called.
//
// The engine uses one typed signal: the send-packet signal3 of every STUN
// request manager, whose one target is the manager's owner. Single-threaded
// policy: connecting, emitting and destroying a signal or one of its targets
// never overlap between threads (they all live on the P2P worker).
//
// A slot may disconnect or destroy any target, itself included, while the
// signal emits: the connection is only marked and the list tidied once the
// emission is over, so the walk never steps on a freed entry. The signal
// itself must not be destroyed by one of its own slots.
#pragma once

#include <list>
#include <memory>
#include <set>

namespace mevo::sigslot {

class single_threaded {
 public:
  virtual ~single_threaded() = default;
  virtual void lock() {}
  virtual void unlock() {}
};

// Holds the policy's lock for a scope.
class lock_block {
 public:
  explicit lock_block(single_threaded* mutex) : m_mutex(mutex) { m_mutex->lock(); }
  ~lock_block() { m_mutex->unlock(); }
  lock_block(const lock_block&) = delete;
  lock_block& operator=(const lock_block&) = delete;

 private:
  single_threaded* m_mutex;
};

class has_slots;

class _signal_base : public single_threaded {
 public:
  // Removes every connection to `target` without telling it (it is going).
  virtual void slot_disconnect(has_slots* target) = 0;
  // Adds, for every connection to `oldTarget`, the same one to `newTarget`.
  virtual void slot_duplicate(const has_slots* oldTarget, has_slots* newTarget) = 0;
};

class has_slots : public single_threaded {
 public:
  has_slots() = default;
  // A copy is connected wherever the original is.
  has_slots(const has_slots& other) : single_threaded() {
    lock_block lock(this);
    for (_signal_base* s : other.m_senders) {
      s->slot_duplicate(&other, this);
      m_senders.insert(s);
    }
  }
  has_slots& operator=(const has_slots&) = delete;
  ~has_slots() override { disconnect_all(); }

  void signal_connect(_signal_base* sender) {
    lock_block lock(this);
    m_senders.insert(sender);
  }
  void signal_disconnect(_signal_base* sender) {
    lock_block lock(this);
    m_senders.erase(sender);
  }
  void disconnect_all() {
    lock_block lock(this);
    const std::set<_signal_base*> senders = std::move(m_senders);
    m_senders.clear();
    for (_signal_base* s : senders) s->slot_disconnect(this);
  }

 private:
  std::set<_signal_base*> m_senders;
};

template <class A1, class A2, class A3>
class _connection_base3 {
 public:
  virtual ~_connection_base3() = default;
  virtual has_slots* getdest() const = 0;
  virtual void emit(A1 a1, A2 a2, A3 a3) = 0;
  virtual _connection_base3* clone() = 0;
  virtual _connection_base3* duplicate(has_slots* newTarget) = 0;
};

template <class Dest, class A1, class A2, class A3>
class _connection3 : public _connection_base3<A1, A2, A3> {
 public:
  using Member = void (Dest::*)(A1, A2, A3);
  _connection3(has_slots* target, Member member) : m_target(target), m_member(member) {}
  has_slots* getdest() const override { return m_target; }
  // Cast only here: a copy being constructed is duplicated into while its
  // Dest part does not exist yet.
  void emit(A1 a1, A2 a2, A3 a3) override { (static_cast<Dest*>(m_target)->*m_member)(a1, a2, a3); }
  _connection_base3<A1, A2, A3>* clone() override { return new _connection3(*this); }
  _connection_base3<A1, A2, A3>* duplicate(has_slots* newTarget) override {
    return new _connection3(newTarget, m_member);
  }

 private:
  has_slots* m_target;
  Member m_member;
};

template <class A1, class A2, class A3>
class _signal_base3 : public _signal_base {
 public:
  _signal_base3() = default;
  _signal_base3(const _signal_base3&) = delete;
  _signal_base3& operator=(const _signal_base3&) = delete;
  ~_signal_base3() override { disconnect_all(); }

  void disconnect_all() {
    lock_block lock(this);
    for (Entry& e : m_connected)
      if (!e.dead) e.connection->getdest()->signal_disconnect(this);
    m_connected.clear();
  }

  // Removes every connection to `target` and tells it.
  void disconnect(has_slots* target) {
    lock_block lock(this);
    if (RemoveTarget(target)) target->signal_disconnect(this);
  }

  void slot_disconnect(has_slots* target) override {
    lock_block lock(this);
    RemoveTarget(target);
  }

  void slot_duplicate(const has_slots* oldTarget, has_slots* newTarget) override {
    lock_block lock(this);
    // Walk only what is there now: the copies go behind it.
    auto end = m_connected.end();
    for (auto it = m_connected.begin(); it != end; ++it) {
      if (!it->dead && it->connection->getdest() == oldTarget)
        m_connected.push_back(Entry{std::unique_ptr<Connection>(it->connection->duplicate(newTarget))});
    }
  }

  // Live connections (for tests and diagnostics).
  size_t connection_count() const {
    size_t n = 0;
    for (const Entry& e : m_connected) n += e.dead ? 0 : 1;
    return n;
  }

 protected:
  using Connection = _connection_base3<A1, A2, A3>;
  struct Entry {
    std::unique_ptr<Connection> connection;
    bool dead = false;
  };

  void Add(Connection* connection) {
    m_connected.push_back(Entry{std::unique_ptr<Connection>(connection)});
    connection->getdest()->signal_connect(this);
  }

  void Emit(A1 a1, A2 a2, A3 a3) {
    lock_block lock(this);
    ++m_emitting;
    for (auto it = m_connected.begin(); it != m_connected.end(); ++it) {
      if (!it->dead) it->connection->emit(a1, a2, a3);
    }
    if (--m_emitting == 0) m_connected.remove_if([](const Entry& e) { return e.dead; });
  }

 private:
  // Marks (while emitting) or erases every connection to `target`; whether
  // there was one.
  bool RemoveTarget(has_slots* target) {
    bool found = false;
    for (auto it = m_connected.begin(); it != m_connected.end();) {
      if (it->dead || it->connection->getdest() != target) {
        ++it;
        continue;
      }
      found = true;
      if (m_emitting > 0) {
        it->dead = true;
        ++it;
      } else {
        it = m_connected.erase(it);
      }
    }
    return found;
  }

  std::list<Entry> m_connected;
  int m_emitting = 0;
};

template <class A1, class A2, class A3>
class signal3 : public _signal_base3<A1, A2, A3> {
 public:
  template <class Dest>
  void connect(Dest* target, void (Dest::*member)(A1, A2, A3)) {
    lock_block lock(this);
    this->Add(new _connection3<Dest, A1, A2, A3>(static_cast<has_slots*>(target), member));
  }

  void emit(A1 a1, A2 a2, A3 a3) { this->Emit(a1, a2, a3); }
  void operator()(A1 a1, A2 a2, A3 a3) { this->Emit(a1, a2, a3); }
};

}  // namespace mevo::sigslot
