// Receiver: takes one transfer packet in wire form. The chain of a transfer
// is built from it: the engine hands its outgoing packets to the layer below
// through it, and is fed incoming packets through its own.
//
// Which thread calls Receive is up to the one who wires the chain; an
// implementation says whether it may block.
#pragma once

class Receiver {
 public:
  virtual ~Receiver() = default;
  virtual void Receive(const char* data, unsigned length) = 0;
};
