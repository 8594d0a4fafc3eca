#pragma once
// The calls a client makes while a recorder lives, each with its arguments,
// its answer, its time on the channel and the statements the server (in
// this process) ran for it: what a floor replays. A call's statements are
// those run since the answer to the call before it by the server's thread
// that ran the last of them (never the recording thread: the client's own
// reference queries are not the server's).

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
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
  std::unordered_map<std::thread::id, Script> pending_;
  std::thread::id last_;
  std::vector<RecordedCall> calls_;
};

}  // namespace bench
