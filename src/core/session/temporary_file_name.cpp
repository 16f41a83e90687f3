#include "core/session/temporary_file_name.h"

#include <random>

namespace vemora::temporary_file {
namespace {

std::string random_suffix() {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string suffix(6, 'X');
  for (char& c : suffix) c = letters[pick(generator)];
  return suffix;
}

}  // namespace

std::filesystem::path beside(const std::filesystem::path& target) {
  // Built from path pieces, never through a narrow string: a Windows name outside the
  // system's code page would not survive the round trip.
  std::filesystem::path name(".");
  name += target.filename();
  name += ".tmp-";
  name += random_suffix();
  return target.parent_path() / name;
}

std::filesystem::path directory_of(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace vemora::temporary_file
