/*
 * Converts certificates between DER bytes and the texts the Linux trust targets write: PEM blocks,
 * one-line Base64, the OpenSSL subject hash and a readable file name. Each function works on whole
 * DER certificates as Bytes and keeps no state between calls. OpenSSL memory BIOs carry text in
 * and out. A failure gives an empty result, except for the file name, which falls back to a fixed
 * word.
 */
#include "platform/linux/trust_pem.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/linux/c_deleter.h"
#include "platform/linux/openssl_support.h"

namespace platform::linux_trust {
namespace {

using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

// Caps only the subject part of a file name; the digest and extension after it are never cut.
constexpr std::size_t kMaxNameCharacters = 48;
// Sixteen hex digits are the first eight bytes of the SHA-256 digest.
constexpr std::size_t kDigestHexDigits = 16;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text is copied out before the BIO is freed; an
  // empty BIO gives an empty string.
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// The subject's common name (or, without one, its organization) as UTF-8; empty when it has
// neither or the bytes are no certificate.
std::string SubjectName(const Bytes& der) {
  openssl::ErrorQueueScope errors;
  const openssl::X509Ptr certificate = openssl::DecodeWhole<openssl::X509Ptr>(d2i_X509, der);
  if (!certificate) {
    return {};
  }
  const X509_NAME* subject = X509_get_subject_name(certificate.get());
  // The common name is tried first; the organization is used only when there is no common name
  // entry or it converts to no bytes. Only the first entry of each kind is read, since the search
  // starts at -1.
  for (const int nid : {NID_commonName, NID_organizationName}) {
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0) {
      continue;
    }
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    const openssl::OpenSslBufferPtr owned(utf8);
    if (length > 0) {
      return std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    }
  }
  return {};
}

}  // namespace

std::string PemText(const Bytes& der) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // PEM_write_bio takes the length as a long, hence the bound before the cast; the empty header
  // writes no header lines.
  if (!bio || der.size() > static_cast<std::size_t>(LONG_MAX) ||
      PEM_write_bio(bio.get(), "CERTIFICATE", "", der.data(), static_cast<long>(der.size())) <= 0) {
    return {};
  }
  return BioText(bio.get());
}

std::vector<Bytes> CertificatesOfPem(const std::string& text) {
  openssl::ErrorQueueScope errors;
  std::vector<Bytes> certificates;
  // BIO_new_mem_buf takes an int length, hence the bound.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    return certificates;
  }
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) {
    return certificates;
  }
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
      break;  // the end of the text, or a block that does not decode: nothing more to read
    }
    const openssl::OpenSslBufferPtr ownedName(reinterpret_cast<unsigned char*>(name));
    const openssl::OpenSslBufferPtr ownedHeader(reinterpret_cast<unsigned char*>(header));
    const openssl::OpenSslBufferPtr ownedData(data);
    // Blocks of other names, such as a private key, are read and dropped, and so is an empty
    // certificate block.
    if (std::strcmp(name, "CERTIFICATE") == 0 && length > 0) {
      certificates.emplace_back(data, data + length);
    }
  }
  return certificates;
}

std::string SubjectHashText(const Bytes& der) {
  openssl::ErrorQueueScope errors;
  const openssl::X509Ptr certificate = openssl::DecodeWhole<openssl::X509Ptr>(d2i_X509, der);
  if (!certificate) {
    return {};
  }
  // %08lx pads the unsigned long hash to at least eight digits; 17 bytes fit the sixteen digits of
  // a 64-bit long plus the NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%08lx", X509_subject_name_hash(certificate.get()));
  return text;
}

std::string Base64Text(const Bytes& der) {
  // EVP_EncodeBlock writes four characters per started group of three bytes, then a NUL: 5 bytes
  // get 4 * ((5 + 2) / 3) + 1 = 9 bytes of room, and the returned length 8 leaves the NUL out.
  std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
  if (der.size() > static_cast<std::size_t>(INT_MAX / 2)) {
    return {};
  }
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der.data(),
                                     static_cast<int>(der.size()));
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

std::string CertificateFileName(const Bytes& der, const std::string& extension) {
  std::string name;
  // Letters, digits, '.' and '-' are kept, but a '.' or '-' cannot start the name. Each run of
  // other bytes, including every byte of a non-ASCII character, becomes one '_', and none is
  // written before the first kept byte. Example: "Acme, Inc." becomes "Acme_Inc.", and the trim
  // below makes it "Acme_Inc".
  for (const char c : SubjectName(der)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (plain && (!name.empty() || (c != '.' && c != '-'))) {
      name += c;
    } else if (!plain && !name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && (name.back() == '_' || name.back() == '.')) {
    name.pop_back();
  }
  name = name.substr(0, kMaxNameCharacters);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  std::string hex;
  if (EVP_Digest(der.data(), der.size(), digest, &digestLength, EVP_sha256(), nullptr) == 1) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned int index = 0; index < digestLength && hex.size() < kDigestHexDigits; ++index) {
      hex += kDigits[digest[index] >> 4];
      hex += kDigits[digest[index] & 0x0F];
    }
  }
  // Example: "Acme_Inc" with ".crt" gives "Acme_Inc_" followed by sixteen hex digits and ".crt"; a
  // subject with nothing kept uses "certificate".
  return (name.empty() ? std::string("certificate") : name) + "_" + hex + extension;
}

}  // namespace platform::linux_trust
