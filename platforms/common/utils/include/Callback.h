#pragma once

// Receives the outcome of asynchronous work. Each sender says what `evt` and `data` mean and on
// which thread it calls. Hosts implement this too, so the order of the slots is fixed.
class Callback {
 public:
  virtual ~Callback() = default;
  virtual int cb(int evt, void* data) = 0;
};
