/*
 * Makes P-256 keys and X.509 certificates in memory, signs them and writes them out as PEM files.
 * MakeTestCertificates drives the rest in a fixed order: keys, then the self-signed authorities,
 * then the server certificate, because signing it takes the authority's certificate and key. The
 * Key and Cert pointers own the OpenSSL objects; the helpers only borrow raw pointers from them. A
 * failed Check throws, and the owners then release what was made so far.
 */
#include "test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace rpctest {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
  Key k(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(k != nullptr, "key");
  return k;
}

// The context carries both certificates because values such as "hash" and "keyid:always" are
// computed from them. X509_add_ext stores a copy, so the extension made here is freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Signed by `issuer` (itself when null), valid from an hour ago for a day.
Cert NewCert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool authority, long serial) {
  Cert c(X509_new(), X509_free);
  Check(c != nullptr, "certificate");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Both offsets are seconds from now, not from each other, so the certificate spans 25 hours in
  // all.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("retman test only"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject name must be complete before it is
  // copied as the issuer name.
  X509* signer = issuer ? issuer : c.get();
  X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
  // The identifier is a hash of the public key, which must therefore be set already. The authority
  // key identifier below reads this same extension from the issuer.
  AddExtension(c.get(), signer, NID_subject_key_identifier, "hash");
  if (authority) {
    AddExtension(c.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(c.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(c.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(c.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(c.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(c.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    AddExtension(c.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers every field and extension; a change after it
  // would make the certificate invalid.
  Check(X509_sign(c.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signature");
  return c;
}

void WriteCert(const std::filesystem::path& file, std::vector<X509*> chain) {
  BIO* out = BIO_new_file(file.c_str(), "w");
  Check(out != nullptr, "file");
  for (X509* c : chain) PEM_write_bio_X509(out, c);
  BIO_free(out);
}

void WriteKey(const std::filesystem::path& file, EVP_PKEY* key) {
  BIO* out = BIO_new_file(file.c_str(), "w");
  Check(out != nullptr, "file");
  // No cipher and no passphrase are given, so the key is written unencrypted and can be loaded
  // without a prompt.
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(out);
  // A key others may read is refused by the server, as a plant's would be.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
  TestCertificates t;
  Key ca_key = NewKey(), other_key = NewKey(), server_key = NewKey(), stray_key = NewKey();
  Cert ca = NewCert(ca_key.get(), "retman test authority", nullptr, nullptr, true, 1);
  Cert other = NewCert(other_key.get(), "retman other test authority", nullptr, nullptr, true, 2);
  Cert server = NewCert(server_key.get(), "localhost", ca.get(), ca_key.get(), false, 3);
  t.ca = (dir / "ca.pem").string();
  t.other_ca = (dir / "other-ca.pem").string();
  t.cert = (dir / "server.pem").string();
  t.key = (dir / "server-key.pem").string();
  t.other_key = (dir / "stray-key.pem").string();
  WriteCert(t.ca, {ca.get()});
  WriteCert(t.other_ca, {other.get()});
  // The server's own certificate goes first and its issuer after it, the order TLS expects of a
  // chain file.
  WriteCert(t.cert, {server.get(), ca.get()});
  WriteKey(t.key, server_key.get());
  // The mismatched key file comes from stray_key, which belongs to no certificate; other_key only
  // signs the second authority.
  WriteKey(t.other_key, stray_key.get());
  return t;
}

}  // namespace rpctest
