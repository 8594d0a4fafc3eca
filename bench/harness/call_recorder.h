#pragma once
// The calls a client makes while a recorder lives, each with its arguments,
// its answer, its time on the channel and the statements the server (in
// this process) ran for it: what a floor replays. A call's statements are
// those run since the answer to the call before it by one server thread:
// the one whose transactions are whole and ran last; never the recording
// thread (the client's own reference queries are not the server's) nor
// the instance's own thread (its heartbeat, sessions ended later).

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "harness/floor.h"

namespace bench {

struct RecordedCall {
  std::string module, method;
  Variant args, answer;
  std::string error;  // the server's refusal; empty when answered
  Script script;
  double us = 0;  // on the channel, as the client saw it
};

class CallRecorder {
 public:
  CallRecorder();
  ~CallRecorder();
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;

  // The calls recorded since the last Take.
  std::vector<RecordedCall> Take();

 private:
  std::mutex mutex_;
  std::thread::id client_ = std::this_thread::get_id();
  struct Pending {
    Script script;
    std::uint64_t last = 0;  // when its last statement ran
  };
  std::unordered_map<std::thread::id, Pending> pending_;
  std::uint64_t sequence_ = 0;
  std::unordered_set<std::thread::id> background_;
  std::vector<RecordedCall> calls_;
};

}  // namespace bench
