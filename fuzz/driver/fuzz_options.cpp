// Default libFuzzer options of every target, placed before the command
// line's so that these still win when given there: one allocation above the
// limit is a finding (a decoder reserving what a header declares), not just
// a slow run.
#include <cstring>
#include <vector>

namespace {

const char* const kDefaults[] = {"-malloc_limit_mb=256", "-rss_limit_mb=2048"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  args.assign(*argv, *argv + 1);
  for (const char* d : kDefaults) args.push_back(const_cast<char*>(d));
  args.insert(args.end(), *argv + 1, *argv + *argc);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}
