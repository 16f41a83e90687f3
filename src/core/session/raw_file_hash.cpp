#include "core/session/raw_file_hash.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "core/session/csv_tables.h"
#include "core/session/csv_writer.h"

namespace vemora {
namespace {

// SHA-256 over text handed in pieces.
class Sha256 {
 public:
  Sha256() {
    // Safe to call from any thread and more than once; it only fails when the library
    // cannot set itself up at all.
    if (sodium_init() < 0) throw std::runtime_error("the hash library could not start");
    crypto_hash_sha256_init(&state_);
  }

  void add(std::string_view bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
  }

  std::string hex() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> text{};
    sodium_bin2hex(text.data(), text.size(), digest.data(), digest.size());
    return std::string(text.data(), crypto_hash_sha256_BYTES * 2);
  }

 private:
  crypto_hash_sha256_state state_{};
};

}  // namespace

std::string raw_file_sha256(const SampleRows& rows) {
  Sha256 hash;
  CsvWriter csv([&hash](std::string_view chunk) { hash.add(chunk); });
  write_sample_rows(csv, rows);
  csv.flush();
  return hash.hex();
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.add(bytes);
  return hash.hex();
}

}  // namespace vemora
