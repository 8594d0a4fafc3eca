#pragma once
// kit::Abort: the silent stop of an operation. Thrown by a check that has
// already told the operator what is wrong (Consiste::MensErro with the stop
// flag) or that stops without a word; it unwinds through dataset events
// (a record being posted stays in edit) and is swallowed by the input
// dispatcher. Every other exception reaching the dispatcher is shown.

#include <exception>

namespace kit {

class Abort : public std::exception {
 public:
  const char* what() const noexcept override { return "operation aborted"; }
};

}  // namespace kit
