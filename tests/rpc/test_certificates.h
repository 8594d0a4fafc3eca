#pragma once
// Throwaway certificates made by the test itself with OpenSSL, so nothing
// secret is checked in: an authority, a server certificate it signs for
// "localhost" and 127.0.0.1, and a second authority that signed nothing the
// server holds. PEM files in a folder the test removes.

#include <filesystem>
#include <string>

namespace rpctest {

struct TestCertificates {
  std::string ca;          // the server's authority
  std::string other_ca;    // an authority the server's certificate does not chain to
  std::string cert, key;   // the server's chain and key
  std::string other_key;   // a key that is not the certificate's
};

// Writes the files into `dir`. Throws std::runtime_error when OpenSSL fails.
TestCertificates MakeTestCertificates(const std::filesystem::path& dir);

}  // namespace rpctest
