#include "kit/data/secret.h"

namespace kit {

void WipeSecret(std::string& secret) {
  // A volatile pointer keeps the compiler from dropping stores to memory that
  // is about to be freed.
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

}  // namespace kit
