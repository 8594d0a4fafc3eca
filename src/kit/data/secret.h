#pragma once
// Secrets (passwords, session tickets) are overwritten before their memory is
// released. Here in the data tier because both ends of the wire wipe them:
// the client's credentials and the server's handshake.

#include <string>

namespace kit {

// Overwrites the characters of a secret and leaves it empty.
void WipeSecret(std::string& secret);

}  // namespace kit
