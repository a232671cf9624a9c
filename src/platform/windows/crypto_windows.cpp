// SHA-256 from the system's CNG provider.
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "platform/crypto.hpp"

namespace kovari::platform {

namespace {
// The provider is opened once and shared: CNG algorithm handles are thread-safe.
BCRYPT_ALG_HANDLE sha256_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) alg = nullptr;
    return alg;
  }();
  return provider;
}
}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  BCRYPT_ALG_HANDLE alg = sha256_provider();
  // Without the system's provider nothing can be hashed: the program cannot go on
  // comparing tokens safely, so it stops rather than compare zeros.
  if (!alg || !BCRYPT_SUCCESS(::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0))) std::abort();
  bool ok = BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                            static_cast<ULONG>(bytes.size()), 0)) &&
            BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  ::BCryptDestroyHash(hash);
  if (!ok) std::abort();
  return digest;
}

bool constant_time_equal_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at whatever came before; volatile keeps the compiler from
  // turning the loop into an early-exit comparison.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace kovari::platform
